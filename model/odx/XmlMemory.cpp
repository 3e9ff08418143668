#include "model/odx/XmlMemory.h"

#include <pugixml.hpp>

#include <mutex>

namespace Kelmar::NXmlMemory {

namespace {

thread_local VBudget* tpBudget = nullptr;
pugi::allocation_function gpAllocate = nullptr;

// Gross: what the parser frees while it parses is not given back to the
// budget, since the parser does not tell a block's size when it frees it.
void* Allocate(std::size_t size) {
    VBudget* const pBudget = tpBudget;
    if (pBudget != nullptr && !pBudget->Take(size)) {
        return nullptr;
    }
    return gpAllocate(size);
}

void Install() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        gpAllocate = pugi::get_memory_allocation_function();
        pugi::set_memory_management_functions(&Allocate, pugi::get_memory_deallocation_function());
    });
}

}  // namespace

VBudget::VBudget(std::size_t bytes) : mLeft(bytes) {
    Install();
    tpBudget = this;
}

VBudget::~VBudget() {
    tpBudget = nullptr;
}

}  // namespace Kelmar::NXmlMemory
