#pragma once
// A bindable property of a widget: a generic control (control_float_normalised,
// control_text) that calls a member operation of its owning widget when the
// value bound to it changes.
//
// GUI thread only.
namespace kv {

template <class Owner, class Control>
class control_addin : public Control {
public:
    using Callback = void (Owner::*)();

    control_addin(Owner* owner, Callback callback) : m_owner(owner), m_callback(callback) {}

    // Clears the binding.
    void Disconnect() { this->Bind(nullptr); }
    // The bound value changed: the owner hears of it.
    void OnFeatureChanged() override { (m_owner->*m_callback)(); }

private:
    Owner* m_owner;
    Callback m_callback;
};

}  // namespace kv
