/*
 * Runs the four registration functions on a local registry inside the static's initialiser, so a
 * caller gets the reference only after the last one has returned.
 */
#include "document/document_classes.h"

#include "document/container.h"
#include "document/cug.h"
#include "document/doc_ob.h"
#include "parameters/control.h"

namespace kv {

const ClassRegistry& DocumentClasses() {
    static const ClassRegistry registry = [] {
        ClassRegistry classes;
        RegisterDocBaseClasses(classes);
        RegisterModuleClasses(classes);
        RegisterContainerClasses(classes);
        RegisterControlClasses(classes);
        return classes;
    }();
    return registry;
}

}  // namespace kv
