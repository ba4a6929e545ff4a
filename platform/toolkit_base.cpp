#include "platform/toolkit_base.h"

namespace platform {

std::unique_ptr<Form> ToolkitBase::createForm(const FormDesign& design, FormEvents events) {
    return buildForm(design, std::move(events));
}

std::unique_ptr<FormCore> ToolkitBase::buildForm(const FormDesign& design, FormEvents events) {
    return std::make_unique<FormCore>(forms_, design, std::move(events), density_,
                                      [this](FormCore& core) { return makeWindow(core); });
}

}  // namespace platform
