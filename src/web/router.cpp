/*
 * Maps request paths to handlers and endpoint names back to paths. Router::add parses a rule into
 * segments and inserts the route into a list sorted by specificity; match() splits a path the same
 * way and walks that list, while url_for walks it to fill a rule with values. Both lookups depend
 * on the sorted order. No lock guards the list and match() hands out pointers into it, so
 * registration must be over before requests are matched.
 */
#include "web/router.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

#include "base/text.h"
#include "web/url.h"

namespace web {

namespace {

using Kind = Route::Kind;

// One leading slash is dropped, then every slash separates: "/" gives no parts, "/x" gives "x",
// and "/x/" gives "x" and "". That empty last part is what keeps "/x/" and "/x" apart. The parts
// are views into path, which must outlive them.
std::vector<std::string_view> split_path(std::string_view path) {
  std::vector<std::string_view> parts;
  if (path.starts_with('/')) path.remove_prefix(1);
  if (path.empty()) return parts;
  while (true) {
    const auto slash = path.find('/');
    parts.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return parts;
}

Route::Segment parse_segment(std::string_view part, std::string_view rule) {
  if (!part.starts_with('<')) {
    // A converter has to fill its whole segment, so "v<int:id>" is refused.
    if (part.find_first_of("<>") != std::string_view::npos) {
      throw std::invalid_argument("bad rule " + std::string(rule));
    }
    return {Kind::literal, std::string(part)};
  }
  // The size check refuses "<>", which has no room for a name.
  if (!part.ends_with('>') || part.size() < 3)
    throw std::invalid_argument("bad rule " + std::string(rule));
  const std::string_view inner = part.substr(1, part.size() - 2);
  const auto colon = inner.find(':');
  const std::string_view converter =
      colon == std::string_view::npos ? "string" : inner.substr(0, colon);
  // "<int:id>" splits into converter "int" and name "id"; "<id>" has no colon and is a string
  // named "id".
  const std::string name(colon == std::string_view::npos ? inner : inner.substr(colon + 1));
  if (name.empty()) throw std::invalid_argument("bad rule " + std::string(rule));
  if (converter == "string") return {Kind::string, name};
  if (converter == "int") return {Kind::integer, name};
  if (converter == "float") return {Kind::number, name};
  if (converter == "path") return {Kind::path, name};
  throw std::invalid_argument("unknown converter in rule " + std::string(rule));
}

std::vector<Route::Segment> parse_rule(std::string_view rule) {
  if (!rule.starts_with('/'))
    throw std::invalid_argument("rule must begin with /: " + std::string(rule));
  std::vector<Route::Segment> segments;
  for (const auto part : split_path(rule)) segments.push_back(parse_segment(part, rule));
  // Written as i + 1 < size because size - 1 would wrap around for the rule "/", which has no
  // segments. A path converter swallows the rest of the path, so segments after it could not be
  // matched.
  for (std::size_t i = 0; i + 1 < segments.size(); ++i) {
    if (segments[i].kind == Kind::path)
      throw std::invalid_argument("<path:...> must come last: " + std::string(rule));
  }
  return segments;
}

// Lower weights are tried first. Integer and number can share one, since no text is accepted by
// both: one wants digits only, the other needs a dot.
int weight(Kind kind) {
  switch (kind) {
    case Kind::literal:
      return 0;
    case Kind::integer:
    case Kind::number:
      return 1;
    case Kind::string:
      return 2;
    case Kind::path:
      return 3;
  }
  return 3;
}

// Segments are compared left to right by weight alone. "/static/uploads/<path:f>" is 0,0,3 and
// "/static/<path:f>" is 0,3, so the first wins at the second segment. When one list is the start
// of the other, the shorter comes first; "/a" and "/b" tie.
bool more_specific(const Route& a, const Route& b) {
  return std::lexicographical_compare(a.segments.begin(), a.segments.end(), b.segments.begin(),
                                      b.segments.end(),
                                      [](const Route::Segment& x, const Route::Segment& y) {
                                        return weight(x.kind) < weight(y.kind);
                                      });
}

bool all_digits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Digits are required on both sides of a single dot: "1.5" passes, while "1", ".5", "1." and
// "1.2.3" do not.
bool is_decimal_number(std::string_view text) {
  const auto dot = text.find('.');
  return dot != std::string_view::npos && all_digits(text.substr(0, dot)) &&
         all_digits(text.substr(dot + 1));
}

// An id too large for the handlers' integer names no record: the rule does not match (404).
bool fits_integer(std::string_view digits) {
  long long value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return error == std::errc() && end == digits.data() + digits.size();
}

bool segment_accepts(Kind kind, std::string_view part) {
  switch (kind) {
    case Kind::integer:
      // from_chars alone would accept "-5"; the digit check before it rules out a sign.
      return all_digits(part) && fits_integer(part);
    case Kind::number:
      return is_decimal_number(part);
    default:
      return !part.empty();
  }
}

// The rule values of route for the split path, or false when it does not match.
bool match_segments(const Route& route, const std::vector<std::string_view>& parts,
                    std::map<std::string, std::string>& args) {
  const auto& segments = route.segments;
  std::size_t i = 0;
  for (; i < segments.size(); ++i) {
    const auto& segment = segments[i];
    if (segment.kind == Kind::path) {
      if (i >= parts.size()) return false;
      std::string rest(parts[i]);
      // Puts back the slashes that split_path removed: for "/static/a/b.css" under
      // "/static/<path:f>", f becomes "a/b.css".
      for (std::size_t j = i + 1; j < parts.size(); ++j) rest += "/" + std::string(parts[j]);
      if (rest.empty()) return false;
      args[segment.text] = std::move(rest);
      return true;
    }
    if (i >= parts.size()) return false;
    if (segment.kind == Kind::literal) {
      if (parts[i] != segment.text) return false;
    } else {
      if (!segment_accepts(segment.kind, parts[i])) return false;
      args[segment.text] = std::string(parts[i]);
    }
  }
  // Parts left over mean the path is longer than the rule. For "/" both counts are 0, which
  // matches.
  return i == parts.size();
}

std::string join_prefix(std::string_view prefix, std::string_view rule) {
  while (prefix.ends_with('/')) prefix.remove_suffix(1);
  if (prefix.empty()) return std::string(rule);
  // A group's "/" rule is the prefix with its trailing slash ("/transactions/").
  return std::string(prefix) + std::string(rule);
}

// The path of route filled from params, or false when a value is missing.
bool build_path(const Route& route, const Params& params, std::string& out) {
  // url_for reuses one string for several routes, and a route that failed may have left half a
  // path in it.
  out.clear();
  for (const auto& segment : route.segments) {
    // A rule ending in a slash has an empty literal last, so this slash alone restores the ending
    // of "/x/".
    out.push_back('/');
    if (segment.kind == Kind::literal) {
      out += segment.text;
      continue;
    }
    const auto value = params.find(segment.text);
    // An empty value counts as missing, because match_segments would not accept an empty part for
    // it either.
    if (!value || value->empty()) return false;
    out += segment.kind == Kind::path ? url_encode_path(*value) : url_encode(*value);
  }
  if (out.empty()) out = "/";
  return true;
}

// Literals are left out, so a parameter that merely shares its name with a fixed part of the path
// still goes to the query string.
bool uses_name(const Route& route, std::string_view name) {
  return std::any_of(route.segments.begin(), route.segments.end(), [&](const Route::Segment& s) {
    return s.kind != Kind::literal && s.text == name;
  });
}

}  // namespace

bool Route::allows(std::string_view method) const {
  const auto listed = [this](std::string_view wanted) {
    return std::find(methods.begin(), methods.end(), wanted) != methods.end();
  };
  // A HEAD request is answered by the GET route too.
  return listed(base::ascii_upper(method)) || (method == "HEAD" && listed("GET"));
}

RouteGroup::RouteGroup(std::string name, std::string url_prefix)
    : name_(std::move(name)), url_prefix_(std::move(url_prefix)) {}

// The rule is only stored here; a malformed one throws later, when the group is added to a router.
// Returning the group lets calls be chained.
RouteGroup& RouteGroup::add(std::string rule, std::vector<std::string> methods,
                            std::string function, Handler handler) {
  entries_.push_back(
      {std::move(rule), std::move(methods), std::move(function), std::move(handler)});
  return *this;
}

void Router::add(std::string rule, std::vector<std::string> methods, std::string endpoint,
                 Handler handler) {
  Route route;
  // Parsing comes first: it needs rule before the move below, and a malformed rule throws while
  // routes_ is still untouched.
  route.segments = parse_rule(rule);
  route.rule = std::move(rule);
  for (auto& m : methods) m = base::ascii_upper(m);
  route.methods = std::move(methods);
  route.endpoint = std::move(endpoint);
  route.handler = std::move(handler);
  // Insert after every rule at least as specific, so equal rules keep registration order.
  const auto position = std::upper_bound(routes_.begin(), routes_.end(), route, more_specific);
  // Inserting can move the stored routes, which invalidates the route pointer of any earlier
  // RouteMatch.
  routes_.insert(position, std::move(route));
}

void Router::add_group(const RouteGroup& group) {
  add_group(group, group.url_prefix());
}

// An empty prefix registers the rules bare, not under the group's own prefix. Entries are copied,
// so one group can be added again elsewhere. If a rule throws, the entries before it stay
// registered.
void Router::add_group(const RouteGroup& group, std::string_view prefix) {
  for (const auto& entry : group.entries()) {
    add(join_prefix(prefix, entry.rule), entry.methods, group.name() + "." + entry.function,
        entry.handler);
  }
}

RouteMatch Router::match(std::string_view method, std::string_view path) const {
  RouteMatch result;
  const auto parts = split_path(path);
  for (const auto& route : routes_) {
    // Fresh for each route, since match_segments may have stored some values before it returns
    // false.
    std::map<std::string, std::string> args;
    if (!match_segments(route, parts, args)) continue;
    if (route.allows(method)) {
      result.result = RouteMatch::Result::found;
      result.route = &route;
      result.args = std::move(args);
      return result;
    }
    // The search goes on, as a less specific rule may allow the method. With POST "/a/b" and GET
    // "/a/<x>", a GET of "/a/b" is refused by the first and found by the second; allowed_methods
    // then still lists POST.
    result.result = RouteMatch::Result::method_not_allowed;
    for (const auto& m : route.methods) {
      if (std::find(result.allowed_methods.begin(), result.allowed_methods.end(), m) ==
          result.allowed_methods.end()) {
        result.allowed_methods.push_back(m);
      }
    }
  }
  return result;
}

// The first route of the endpoint that can be filled wins, in specificity order. If an endpoint
// has both "/list" and "/list/<int:page>", the shorter rule sorts first and needs no value, so
// page ends up in the query string.
std::string Router::url_for(std::string_view endpoint, const Params& params) const {
  bool known = false;
  std::string path;
  for (const auto& route : routes_) {
    if (route.endpoint != endpoint) continue;
    known = true;
    if (!build_path(route, params, path)) continue;
    Params extra;
    for (const auto& [key, value] : params) {
      if (!uses_name(route, key)) extra.add(key, value);
    }
    return extra.empty() ? path : path + "?" + build_query(extra);
  }
  // known tells an endpoint that exists but lacks values from one that was never registered.
  throw std::invalid_argument(known ? "missing values to build " + std::string(endpoint)
                                    : "unknown endpoint " + std::string(endpoint));
}

bool Router::has_endpoint(std::string_view endpoint) const {
  return std::any_of(routes_.begin(), routes_.end(),
                     [&](const Route& r) { return r.endpoint == endpoint; });
}

}  // namespace web
