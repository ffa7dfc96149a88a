#include "document/document_classes.h"

#include "document/container.h"
#include "document/cug.h"
#include "document/doc_ob.h"

namespace kv {

const ClassRegistry& DocumentClasses() {
    static const ClassRegistry registry = [] {
        ClassRegistry classes;
        RegisterDocBaseClasses(classes);
        RegisterModuleClasses(classes);
        RegisterContainerClasses(classes);
        return classes;
    }();
    return registry;
}

}  // namespace kv
