/*
 * Counts the scope objects alive on each thread, so nested scopes keep changes atomic until the
 * outermost one ends.
 */
#include "platform/transient_changes.h"

namespace platform {
namespace {

thread_local int t_transientScopes = 0;

} // namespace

TransientChanges::TransientChanges() {
    ++t_transientScopes;
}

TransientChanges::~TransientChanges() {
    --t_transientScopes;
}

Durability CurrentDurability() {
    return t_transientScopes > 0 ? Durability::kAtomic : Durability::kDurable;
}

} // namespace platform
