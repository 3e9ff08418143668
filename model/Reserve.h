// Room for one more element. Internal to the model library.
#pragma once

namespace Kelmar {

// Grows geometrically, so a series of appends stays linear; afterwards
// push_back and insert of one element cannot throw.
template <class Vector>
void ReserveOneMore(Vector& items) {
    if (items.size() == items.capacity()) {
        items.reserve(items.empty() ? 4 : 2 * items.capacity());
    }
}

}  // namespace Kelmar
