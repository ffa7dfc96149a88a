/*
 * Supplies the runtime class through which the archive creates the keyboard object.
 */
#include "modules/midi_panel/ctl_keyboard.h"

namespace kv {

const RuntimeClass Ctl_Keyboard::s_class{"Ctl_Keyboard", 1, false, &CreateSerializable<Ctl_Keyboard>,
                                         &Ctl_SelfDrawing::s_class};

}  // namespace kv
