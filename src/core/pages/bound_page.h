#pragma once
// A route set's pages take the set's shared state (its settings, its login manager) as their
// first argument; the router wants a handler of the request alone.

#include <memory>

#include "web/router.h"

namespace core {

template <auto Page, class Routes>
web::Handler bind_page(const std::shared_ptr<const Routes>& routes) {
  return [routes](web::Request& request) { return Page(*routes, request); };
}

}  // namespace core
