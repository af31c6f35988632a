#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "web/params.h"

namespace web {

class Request;
class Response;

using Handler = std::function<Response(Request&)>;

// One URL rule, e.g. "/edit/<int:id>". Converters: <int:x> (digits), <float:x>
// (digits "." digits), <path:x> (the rest of the path, slashes included), <x> or
// <string:x> (one non-empty segment). Matching is exact: "/x/" and "/x" are two rules.
struct Route {
  enum class Kind { literal, integer, number, string, path };
  struct Segment {
    Kind kind;
    std::string text;  // the literal, or the value's name
  };

  std::string rule;
  std::vector<std::string> methods;
  std::string endpoint;
  Handler handler;
  std::vector<Segment> segments;

  bool allows(std::string_view method) const;
};

// A named set of routes under one URL prefix; endpoints become "<name>.<function>".
class RouteGroup {
 public:
  explicit RouteGroup(std::string name, std::string url_prefix = "");

  RouteGroup& add(std::string rule, std::vector<std::string> methods, std::string function,
                  Handler handler);

  const std::string& name() const { return name_; }
  const std::string& url_prefix() const { return url_prefix_; }

  struct Entry {
    std::string rule;
    std::vector<std::string> methods;
    std::string function;
    Handler handler;
  };
  const std::vector<Entry>& entries() const { return entries_; }

 private:
  std::string name_;
  std::string url_prefix_;
  std::vector<Entry> entries_;
};

struct RouteMatch {
  enum class Result { found, not_found, method_not_allowed };
  Result result = Result::not_found;
  const Route* route = nullptr;
  std::map<std::string, std::string> args;
  std::vector<std::string> allowed_methods;  // for a path that matched with other methods
};

// Holds every rule. A path is matched against the most specific rule first (literal
// segments before converters, one-segment converters before <path>), whatever the order
// of registration, so "/static/uploads/<path:f>" wins over "/static/<path:f>".
class Router {
 public:
  // Throws std::invalid_argument for a malformed rule.
  void add(std::string rule, std::vector<std::string> methods, std::string endpoint,
           Handler handler);
  // Registers a group under its own prefix, or under prefix when one is given.
  void add_group(const RouteGroup& group);
  void add_group(const RouteGroup& group, std::string_view prefix);

  RouteMatch match(std::string_view method, std::string_view path) const;

  // The path of endpoint with params filled into its rule; params the rule does not use
  // become the query string. Throws std::invalid_argument for an unknown endpoint or
  // when no rule of it can be filled.
  std::string url_for(std::string_view endpoint, const Params& params = {}) const;
  bool has_endpoint(std::string_view endpoint) const;

 private:
  std::vector<Route> routes_;  // kept sorted by specificity
};

}  // namespace web
