#include "document/document_classes.h"

#include "document/cug.h"
#include "document/doc_ob.h"

namespace kv {

const ClassRegistry& DocumentClasses() {
    static const ClassRegistry registry = [] {
        ClassRegistry classes;
        RegisterDocBaseClasses(classes);
        RegisterModuleClasses(classes);
        return classes;
    }();
    return registry;
}

}  // namespace kv
