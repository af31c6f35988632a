/*
 * Renders mustache templates against JSON values. A render turns the view into mustache data,
 * wraps it in a PageContext that resolves names and partials, and runs a parsed template borrowed
 * from a pool in State. Template text passes through a source cache, has its partials written in,
 * and is then parsed. Streamed pages are rendered first with random marks in their slots, then cut
 * at the marks so that long runs go straight to the output. Fields takes another path: it compiles
 * a small subset of the syntax into a flat list of steps and runs without mustache.
 */
#include "web/templates.h"

#include <algorithm>
#include <fstream>
#include <kainjow/mustache.hpp>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <shared_mutex>
#include <sstream>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "base/crypto.h"
#include "base/text.h"
#include "web/body_writer.h"
#include "web/response.h"
#include "web/text_util.h"

namespace web {

namespace mustache = kainjow::mustache;
using Data = mustache::data;

namespace {

// A section whose text, rendered, is a path: the section writes its address, escaped.
Data static_url_section(Templates::StaticUrl static_url) {
  // The renderer hands over the section's raw text, so render() must expand the tags inside it
  // before the result can serve as a path. Trimming lets a template put spaces or line breaks
  // around the path.
  auto section = [static_url = std::move(static_url)](const std::string& text,
                                                      const mustache::renderer& render) {
    return html_escape(static_url(base::trim(render(text))));
  };
  return Data{mustache::lambda2{std::move(section)}};
}

}  // namespace

// The settings (folder, layout, processors, lazy_values, static_url) have no lock and are read by
// renders, so they must be complete before the first one starts. The two caches change during
// const renders, hence mutable, and each has its own mutex.
struct Templates::State {
  std::filesystem::path folder;
  std::string layout = "layout.html";
  std::vector<ContextProcessor> processors;
  std::map<std::string, LazyValue, std::less<>> lazy_values;
  Data static_url = static_url_section([](std::string_view path) {
    return path.starts_with("/") ? std::string(path) : "/static/" + std::string(path);
  });
  mutable std::shared_mutex mutex;
  mutable std::unordered_map<std::string, std::string> cache;
  // Each template parsed once and lent to one render at a time: a render may write the
  // template's error message, so two never share one. Parsing is most of a page's rendering.
  mutable std::mutex parsed_mutex;
  // By template name, the parsed copies not in use now. A copy on loan is absent from the list, so
  // a list grows only to the number of renders that ran the same template at once.
  mutable std::unordered_map<std::string, std::vector<std::unique_ptr<mustache::mustache>>> parsed;

  std::string source(std::string_view name) const;
  // The source with each partial's text written in place of its tag (a partial met again
  // inside itself is left to the renderer), so the renderer parses no partial again for each
  // row of a list.
  std::string source_with_partials(std::string_view name) const;
  std::unique_ptr<mustache::mustache> take_parsed(std::string_view name) const;
  void give_back(std::string_view name, std::unique_ptr<mustache::mustache> tmpl) const;

 private:
  // `open` is the chain of files being expanded, outermost first; a partial already in it would
  // expand without end.
  std::string with_partials(const std::string& name, std::vector<std::string>& open) const;
};

namespace {

Data to_data(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::object: {
      Data out{Data::type::object};
      for (const auto& item : value.items()) out.set(item.key(), to_data(item.value()));
      return out;
    }
    case nlohmann::json::value_t::array: {
      Data out{Data::type::list};
      for (const auto& item : value) out.push_back(to_data(item));
      return out;
    }
    case nlohmann::json::value_t::string:
      return Data{value.get<std::string>()};
    case nlohmann::json::value_t::boolean:
      return Data{value.get<bool>()};
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float:
      return Data{value.dump()};
    default:
      return Data{false};
  }
}

constexpr std::string_view kStaticUrl = "static_url";

std::string with_extension(std::string_view name) {
  std::string file(name);
  if (!file.ends_with(".html")) file += ".html";
  return file;
}

// A render context that computes lazy page values on first lookup and loads partials
// from the template folder.
class PageContext : public mustache::basic_context<std::string> {
 public:
  // The context keeps pointers, not copies: root, and whatever is pushed later, must outlive the
  // render. With lazy false, the registered lazy values are not looked up.
  PageContext(const Templates::State& state, const Data* root, Request* request, bool lazy)
      : state_(state), request_(request), lazy_(lazy) {
    inner_.push(root);
  }

  void push(const Data* data) override { inner_.push(data); }
  void pop() override { inner_.pop(); }

  // The order decides who wins: static_url cannot be replaced by a page value and works in bare
  // renders too, then come the pushed values, and a lazy value is computed only when none of those
  // has the name.
  const Data* get(const std::string& name) const override {
    if (name == kStaticUrl) return &state_.static_url;
    if (const Data* found = inner_.get(name)) return found;
    return lazy_ ? lazy_lookup(name) : nullptr;
  }

  // Reached for partials that source_with_partials left as tags, and for text given to
  // render_source(). The renderer receives a pointer, so the loaded text is kept in the context
  // until the render ends.
  const Data* get_partial(const std::string& name) const override {
    auto it = partials_.find(name);
    if (it == partials_.end()) {
      it = partials_.emplace(name, std::make_unique<Data>(state_.source(with_extension(name))))
               .first;
    }
    return it->second.get();
  }

 private:
  // Only the part before the first dot names a provider; the rest walks into its result. For
  // "user.address.city", head is "user" and start is 4; the loop gets "address" (next is 12), then
  // "city" (next is npos), and ends. A missing step gives null, as an unknown name does.
  const Data* lazy_lookup(const std::string& name) const {
    const auto dot = name.find('.');
    const std::string head = name.substr(0, dot);
    const auto provider = state_.lazy_values.find(head);
    if (provider == state_.lazy_values.end()) return nullptr;
    auto it = computed_.find(head);
    if (it == computed_.end()) {
      // Stored even when the provider returns null, so it runs once per context however often the
      // name is used.
      it = computed_.emplace(head, std::make_unique<Data>(to_data(provider->second(request_))))
               .first;
    }
    const Data* value = it->second.get();
    std::size_t start = dot;
    while (value && start != std::string::npos) {
      const auto next = name.find('.', start + 1);
      value = value->get(
          name.substr(start + 1, next == std::string::npos ? std::string::npos : next - start - 1));
      start = next;
    }
    return value;
  }

  const Templates::State& state_;
  Request* request_;
  bool lazy_;
  mustache::context<std::string> inner_;
  mutable std::map<std::string, std::unique_ptr<Data>> computed_;
  mutable std::map<std::string, std::unique_ptr<Data>> partials_;
};

// Lets the renderer write straight onto the end of a text.
struct Appender {
  std::string& out;
  Appender& operator<<(const std::string& piece) {
    out += piece;
    return *this;
  }
};

// A template that failed to parse, or to render, names itself in the error.
void require_valid(const mustache::mustache& tmpl, std::string_view name) {
  if (!tmpl.is_valid()) {
    throw std::runtime_error("template " + std::string(name) + ": " + tmpl.error_message());
  }
}

// Parses the text anew on each call, without the pool, since the text has no file name to be kept
// under.
std::string render_text(const std::string& source, PageContext& context, std::string_view name) {
  mustache::mustache tmpl{source};
  std::string out;
  if (tmpl.is_valid()) out = tmpl.render(context);
  // Checked after rendering, so one test catches a parse error, where rendering was skipped, and
  // an error met while rendering.
  require_valid(tmpl, name);
  return out;
}

// The named template, parsed once, rendered; one that failed is not lent again.
std::string render_named(const Templates::State& state, std::string_view name,
                         PageContext& context) {
  // The template is owned here while it is in use. If a provider or the check below throws, it is
  // destroyed instead of going back to the pool.
  std::unique_ptr<mustache::mustache> tmpl = state.take_parsed(name);
  std::string out;
  if (tmpl->is_valid()) {
    Appender appender{out};
    tmpl->render(context, appender);
  }
  require_valid(*tmpl, name);
  state.give_back(name, std::move(tmpl));
  return out;
}

}  // namespace

std::string Templates::State::source(std::string_view name) const {
  const std::string key(name);
  {
    const std::shared_lock lock(mutex);
    // The text is copied while the lock is held; a reference could dangle once clear_cache() runs.
    if (const auto it = cache.find(key); it != cache.end()) return it->second;
  }
  const auto path = safe_file_path(folder, key);
  if (!path) throw std::runtime_error("template not found: " + key);
  std::ifstream in(*path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  if (!in && !in.eof()) throw std::runtime_error("template unreadable: " + key);
  const std::unique_lock lock(mutex);
  // The file was read without a lock, so two threads may have loaded the same one. emplace keeps
  // the first text and both threads return that.
  return cache.emplace(key, text.str()).first->second;
}

std::string Templates::State::source_with_partials(std::string_view name) const {
  std::vector<std::string> open;
  return with_partials(with_extension(name), open);
}

// Copies the text up to each partial tag, then the partial's own expanded text, and so on to the
// end. If a.html includes b.html and b.html includes a.html, the inner tag for a.html stays a tag,
// and the renderer loads it through get_partial() only if it gets there.
std::string Templates::State::with_partials(const std::string& name,
                                            std::vector<std::string>& open) const {
  constexpr std::string_view kPartialTag = "{{>";
  const std::string text = source(name);
  open.push_back(name);
  std::string out;
  std::size_t at = 0;
  for (auto tag = text.find(kPartialTag); tag != std::string::npos;
       tag = text.find(kPartialTag, at)) {
    const auto close = text.find("}}", tag);
    // An unclosed tag is copied with the rest of the text and left to the parser.
    if (close == std::string::npos) break;
    out.append(text, at, tag - at);
    // Moved past the tag before the branch below, which uses it as the tag's end when the tag is
    // kept.
    at = close + 2;
    const std::string partial = with_extension(base::trim(
        std::string_view(text).substr(tag + kPartialTag.size(), close - tag - kPartialTag.size())));
    if (std::find(open.begin(), open.end(), partial) != open.end()) {
      out.append(text, tag, at - tag);
    } else {
      out += with_partials(partial, open);
    }
  }
  out.append(text, at);
  // Leaving the chain lets the same partial be used again further on; only nesting inside itself
  // is held back.
  open.pop_back();
  return out;
}

std::unique_ptr<mustache::mustache> Templates::State::take_parsed(std::string_view name) const {
  {
    const std::lock_guard lock(parsed_mutex);
    if (const auto it = parsed.find(std::string(name)); it != parsed.end() && !it->second.empty()) {
      auto tmpl = std::move(it->second.back());
      it->second.pop_back();
      return tmpl;
    }
  }
  // Reading and parsing run outside the lock, so a first render does not hold up renders of other
  // templates.
  return std::make_unique<mustache::mustache>(source_with_partials(name));
}

void Templates::State::give_back(std::string_view name,
                                 std::unique_ptr<mustache::mustache> tmpl) const {
  const std::lock_guard lock(parsed_mutex);
  parsed[std::string(name)].push_back(std::move(tmpl));
}

Templates::Templates(std::filesystem::path folder) : state_(std::make_unique<State>()) {
  state_->folder = std::move(folder);
}

Templates::~Templates() = default;

const std::filesystem::path& Templates::folder() const {
  return state_->folder;
}

void Templates::set_layout(std::string name) {
  state_->layout = std::move(name);
}

void Templates::add_context_processor(ContextProcessor processor) {
  state_->processors.push_back(std::move(processor));
}

void Templates::set_static_url(StaticUrl static_url) {
  state_->static_url = static_url_section(std::move(static_url));
}

void Templates::add_lazy_value(std::string name, LazyValue value) {
  state_->lazy_values.insert_or_assign(std::move(name), std::move(value));
}

namespace {

// Works on a copy of the view; a view that is not an object, such as null, becomes an empty object
// so that processors can add keys. Processors run in the order they were added, and a later one
// sees and may overwrite what earlier ones set. They must accept a null request.
Data page_data(const Templates::State& state, const nlohmann::json& view, Request* request) {
  nlohmann::json values = view.is_object() ? view : nlohmann::json::object();
  for (const auto& processor : state.processors) processor(request, values);
  return to_data(values);
}

}  // namespace

std::string Templates::render_fragment(std::string_view name, const nlohmann::json& view,
                                       Request* request) const {
  const Data root = page_data(*state_, view, request);
  PageContext context(*state_, &root, request, true);
  return render_named(*state_, name, context);
}

std::string Templates::render(std::string_view name, const nlohmann::json& view,
                              Request* request) const {
  const Data root = page_data(*state_, view, request);
  // One context for page and layout, so a lazy value is computed once for both.
  PageContext context(*state_, &root, request, true);
  const std::string body = render_named(*state_, name, context);
  if (state_->layout.empty()) return body;
  Data content{Data::type::object};
  content.set("content", Data{body});
  // Pushed on top of the page's values, so `content` here hides a value of that name in the view
  // while all other names still resolve below. It must stay alive until the layout is rendered.
  context.push(&content);
  return render_named(*state_, state_->layout, context);
}

// Neither processors nor lazy values run, so the output depends only on the view, the templates
// and the static_url section.
std::string Templates::render_bare(std::string_view name, const nlohmann::json& view) const {
  const Data root = to_data(view.is_object() ? view : nlohmann::json::object());
  PageContext context(*state_, &root, nullptr, false);
  return render_named(*state_, name, context);
}

std::string Templates::render_source(std::string_view source, const nlohmann::json& view) const {
  const Data root = to_data(view.is_object() ? view : nlohmann::json::object());
  PageContext context(*state_, &root, nullptr, false);
  return render_text(std::string(source), context, "(text)");
}

std::string Templates::render_streamed(std::string_view name, nlohmann::json view,
                                       std::string_view slot, const Writer& write,
                                       Request* request) const {
  return render_streamed(name, std::move(view), std::vector<Slot>{{slot, write}}, request);
}

namespace {

// A mark no value can hold by chance.
std::string new_mark() {
  // The angle brackets matter: a template that shows the slot with {{slot}} instead of {{{slot}}}
  // escapes them, the mark is then not found, and MarkedPage throws.
  return "<!--" + base::random_hex(16) + "-->";
}

// A page rendered with a mark in each slot's place, to be written with each run where its mark
// stands.
class MarkedPage {
 public:
  // Throws unless each mark shows exactly once.
  MarkedPage(std::string text, const std::vector<std::string>& marks, std::string_view name,
             const std::vector<std::string_view>& slots)
      : text_(std::move(text)), mark_size_(marks.empty() ? 0 : marks.front().size()) {
    for (std::size_t i = 0; i < marks.size(); ++i) {
      const auto at = text_.find(marks[i]);
      if (at == std::string::npos || text_.find(marks[i], at + 1) != std::string::npos) {
        throw std::runtime_error("template " + std::string(name) + " must show {{{" +
                                 std::string(slots[i]) + "}}} once");
      }
      places_.emplace_back(at, i);
    }
    // Marks were found in the order of the slots, but walk() needs the order of the page. With
    // slot 0 at 50 and slot 1 at 10, the list becomes (10, 1), (50, 0), so slot 1 is written
    // first.
    std::sort(places_.begin(), places_.end());
  }

  std::size_t size() const { return text_.size(); }

  // The texts between the marks to `text` and, in their places, each slot's index to `run`.
  template <class Text, class Run>
  void walk(Text&& text, Run&& run) const {
    const std::string_view page = text_;
    std::size_t written = 0;
    for (const auto& [at, slot] : places_) {
      text(page.substr(written, at - written));
      run(slot);
      written = at + mark_size_;
    }
    text(page.substr(written));
  }

 private:
  std::string text_;
  std::size_t mark_size_;
  std::vector<std::pair<std::size_t, std::size_t>> places_;  // where each mark stands, its slot
};

// Puts a fresh mark in view under each slot's name and renders the page with them.
template <class Render>
MarkedPage marked_page(std::string_view name, nlohmann::json view,
                       const std::vector<std::string_view>& slots, Render&& render) {
  std::vector<std::string> marks;
  for (const auto slot : slots) {
    marks.push_back(new_mark());
    view[std::string(slot)] = marks.back();
  }
  return MarkedPage(render(view), marks, name, slots);
}

template <class SlotList>
std::vector<std::string_view> slot_names(const SlotList& slots) {
  std::vector<std::string_view> names;
  for (const auto& slot : slots) names.push_back(slot.name);
  return names;
}

}  // namespace

std::string Templates::render_streamed(std::string_view name, nlohmann::json view,
                                       const std::vector<Slot>& slots, Request* request) const {
  // The page is rendered whole, and its marks checked, before the first writer runs, so a broken
  // template calls none of them.
  const MarkedPage page =
      marked_page(name, std::move(view), slot_names(slots),
                  [&](const nlohmann::json& values) { return render(name, values, request); });
  std::string out;
  out.reserve(page.size());
  page.walk([&out](std::string_view text) { out += text; },
            [&](std::size_t slot) { slots[slot].write(out); });
  return out;
}

// Renders the layout with a mark as its content and splits it there. Without a layout, both parts
// are empty.
Templates::Frame Templates::layout_frame(const nlohmann::json& view, Request* request) const {
  if (state_->layout.empty()) return {};
  const Data root = page_data(*state_, view, request);
  PageContext context(*state_, &root, request, true);
  const std::string mark = new_mark();
  Data content{Data::type::object};
  content.set("content", Data{mark});
  context.push(&content);
  const MarkedPage layout(render_named(*state_, state_->layout, context), {mark}, state_->layout,
                          {"content"});
  Frame frame;
  // walk() gives exactly two texts around the single mark: the first lands in head, then the mark
  // turns `part` to tail for the second. Hence assigning is enough.
  std::string* part = &frame.head;
  layout.walk([&part](std::string_view text) { part->assign(text); },
              [&](std::size_t) { part = &frame.tail; });
  return frame;
}

void Templates::write_streamed(std::string_view name, nlohmann::json view,
                               const std::vector<StreamedSlot>& slots, BodyWriter& out) const {
  // Rendering and checking the marks come before any output, so template errors are thrown while
  // nothing of this page has been written.
  const MarkedPage page =
      marked_page(name, std::move(view), slot_names(slots),
                  [&](const nlohmann::json& values) { return render_bare(name, values); });
  // Turns false once flush_if_full() reports that no more is wanted; the remaining texts and slots
  // are then skipped, which spares the work of producing them.
  bool wanted = true;
  page.walk(
      [&](std::string_view text) {
        if (!wanted) return;
        out.text() += text;
        wanted = out.flush_if_full();
      },
      [&](std::size_t slot) {
        if (wanted) slots[slot].write(out);
      });
}

// Refers to the State of the Templates that made it, so a Repeated must not outlive that object.
// The parsed template is its own, not from the pool, so clear_cache() does not reach it.
struct Templates::Repeated::Parsed {
  const State& state;
  std::string name;
  mustache::mustache tmpl;
};

Templates::Repeated::Repeated(std::unique_ptr<Parsed> parsed) : parsed_(std::move(parsed)) {}
// Defined here and not in the header because unique_ptr needs the complete Parsed to destroy it.
Templates::Repeated::~Repeated() = default;
Templates::Repeated::Repeated(Repeated&&) noexcept = default;

// The values need not be an object: a plain string can be shown with {{.}}. Rendering writes
// straight to out, so when this throws, out may already hold part of the item. Rendering may also
// write the template's error state, so one Repeated must not serve two threads at once.
void Templates::Repeated::append(const nlohmann::json& values, std::string& out) {
  const Data root = to_data(values);
  PageContext context(parsed_->state, &root, nullptr, false);
  Appender appender{out};
  parsed_->tmpl.render(context, appender);
  require_valid(parsed_->tmpl, parsed_->name);
}

// Runs the steps in order. The caller must pass one value for each name given to fields(), in the
// same order, since steps index straight into the list.
void Templates::Fields::append(std::initializer_list<std::string_view> values,
                               std::string& out) const {
  const std::string_view* given = values.begin();
  for (std::size_t at = 0; at < steps_.size(); ++at) {
    const Step& step = steps_[at];
    switch (step.kind) {
      case Kind::text:
        out += step.text;
        break;
      case Kind::value:
        append_html_escaped(given[step.field], out);
        break;
      case Kind::shown_if_set:
      case Kind::shown_if_empty:
        // True when the section must be hidden: an empty value with shown_if_set, or a filled one
        // with shown_if_empty. The loop adds one, so end - 1 continues at end. A shown section
        // needs nothing: its steps simply follow.
        if (given[step.field].empty() == (step.kind == Kind::shown_if_set)) at = step.end - 1;
        break;
    }
  }
}

std::size_t Templates::Fields::text_size() const {
  std::size_t size = 0;
  for (const Step& step : steps_) size += step.text.size();
  return size;
}

// Compiles the text in one pass. "<b>{{#a}}x{{/a}}y" gives step 0 text "<b>", step 1 the section
// on a, step 2 text "x" and step 3 text "y"; the closing tag adds no step but sets the section's
// end to 3.
Templates::Fields Templates::fields(std::string_view name,
                                    std::initializer_list<std::string_view> names) const {
  std::string source = state_->source(name);
  // The file's last line feed ends the file, not the row.
  if (source.ends_with('\n')) source.pop_back();
  const auto refuse = [&](const std::string& why) {
    return std::runtime_error("template " + std::string(name) + ": " + why);
  };
  const auto field_index = [&](std::string_view tag) {
    const auto named = std::find(names.begin(), names.end(), tag);
    if (named == names.end()) throw refuse("{{" + std::string(tag) + "}} is not a field");
    return static_cast<std::size_t>(named - names.begin());
  };
  Fields fields;
  auto& steps = fields.steps_;
  std::vector<std::size_t> open_sections;  // steps of the sections not yet closed
  std::size_t at = 0;
  for (auto open = source.find("{{"); open != std::string::npos; open = source.find("{{", at)) {
    const auto close = source.find("}}", open);
    if (close == std::string::npos) throw refuse("a tag is not closed");
    if (open > at) steps.push_back({Fields::Kind::text, source.substr(at, open - at)});
    at = close + 2;
    std::string_view tag = base::trim(std::string_view(source).substr(open + 2, close - open - 2));
    const char sigil = tag.empty() ? '\0' : tag.front();
    if (sigil != '#' && sigil != '^' && sigil != '/') {
      // Any tag without a section sign must be a field name. A partial or a triple brace fails
      // here, because its tag, such as "{a", matches no name.
      steps.push_back({Fields::Kind::value, {}, field_index(tag)});
      continue;
    }
    const std::size_t field = field_index(base::trim(tag.substr(1)));
    if (sigil != '/') {
      // The index is kept, not a pointer, since steps may move as it grows.
      open_sections.push_back(steps.size());
      steps.push_back(
          {sigil == '#' ? Fields::Kind::shown_if_set : Fields::Kind::shown_if_empty, {}, field});
      continue;
    }
    // Only the innermost open section may be closed, so sections nest properly and each skip lands
    // outside its own section alone.
    if (open_sections.empty() || steps[open_sections.back()].field != field) {
      throw refuse("{{" + std::string(tag) + "}} closes no open section");
    }
    steps[open_sections.back()].end = steps.size();
    open_sections.pop_back();
  }
  if (!open_sections.empty()) throw refuse("a section is not closed");
  if (at < source.size()) steps.push_back({Fields::Kind::text, source.substr(at)});
  return fields;
}

Templates::Repeated Templates::repeated(std::string_view name) const {
  auto parsed = std::make_unique<Repeated::Parsed>(
      Repeated::Parsed{*state_, std::string(name), {state_->source_with_partials(name)}});
  // Checked here so that a malformed template fails before the first item is written.
  require_valid(parsed->tmpl, name);
  return Repeated(std::move(parsed));
}

void Templates::clear_cache() {
  {
    // Texts go first, and the locks are taken one after the other, never together. Were the parsed
    // templates dropped first, a render in between could parse the old text again and put it back
    // in the pool.
    const std::unique_lock lock(state_->mutex);
    state_->cache.clear();
  }
  const std::lock_guard lock(state_->parsed_mutex);
  state_->parsed.clear();
}

}  // namespace web
