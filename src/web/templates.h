#pragma once

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace web {

class BodyWriter;
class Request;

// Mustache templates from one folder ("<area>/<name>.html"), read once and cached.
// Values are HTML-escaped unless the template uses {{{triple}}} braces.
//
// Partials: {{> partials/foo}} loads "partials/foo.html" from the same folder.
// Layout: render() renders the page, then the layout template (default "layout.html")
// with the same values plus `content`, the page's HTML, which the layout inserts with
// {{{content}}}. The page sets `title` and whatever else the layout shows.
// Page values: context processors add values to every render(); lazy values are computed
// only when a template looks the name up, at most once per render.
class Templates {
 public:
  // Adds values to the view of every page; request is null outside a request.
  using ContextProcessor = std::function<void(Request* request, nlohmann::json& view)>;
  using LazyValue = std::function<nlohmann::json(Request* request)>;

  explicit Templates(std::filesystem::path folder);
  ~Templates();
  Templates(const Templates&) = delete;
  Templates& operator=(const Templates&) = delete;

  const std::filesystem::path& folder() const;
  // "" renders pages without a layout.
  void set_layout(std::string name);

  // Registration happens at start-up, before the first render.
  void add_context_processor(ContextProcessor processor);
  // What {{#static_url}}js/app.js{{/static_url}} writes, in every template: the address of a
  // static file, HTML-escaped. The section's text is the path as it is, so a value in it goes in
  // raw ({{#static_url}}{{{.}}}{{/static_url}}). Without one it writes "/static/js/app.js".
  using StaticUrl = std::function<std::string(std::string_view path)>;
  void set_static_url(StaticUrl static_url);
  void add_lazy_value(std::string name, LazyValue value);

  // A page: page values, then the layout around it. Throws std::runtime_error for a
  // missing or malformed template.
  std::string render(std::string_view name, const nlohmann::json& view,
                     Request* request = nullptr) const;
  // Page values but no layout (pieces of pages fetched by scripts).
  std::string render_fragment(std::string_view name, const nlohmann::json& view,
                              Request* request = nullptr) const;
  // Neither page values nor layout.
  std::string render_bare(std::string_view name, const nlohmann::json& view) const;
  // Renders template text given directly (no page values, partials from the folder).
  std::string render_source(std::string_view source, const nlohmann::json& view) const;

  // A page holding one long run of HTML (thousands of list items) that `write` appends to the
  // page text where the page template has {{{<slot>}}}: the run is never held in the page's
  // values nor copied, so the page is built in little more than its own size. Throws like
  // render(), and std::runtime_error when the page does not show the slot exactly once.
  using Writer = std::function<void(std::string& out)>;
  std::string render_streamed(std::string_view name, nlohmann::json view, std::string_view slot,
                              const Writer& write, Request* request = nullptr) const;
  // The same for several runs, each written where its slot stands, in the page's order.
  struct Slot {
    std::string_view name;
    Writer write;
  };
  std::string render_streamed(std::string_view name, nlohmann::json view,
                              const std::vector<Slot>& slots, Request* request = nullptr) const;

  // A page whose body a stream writes (Response::stream) after its handler has returned. The
  // handler renders the layout around the place where the page will stand, with the page values
  // of its request: flashes are taken then, before the answer's headers go out.
  struct Frame {
    std::string head;
    std::string tail;
  };
  Frame layout_frame(const nlohmann::json& view, Request* request) const;
  // The page alone (neither page values nor layout) into the stream, each slot's run written
  // where it stands; a run may flush `out` as it goes. Throws like render_streamed(); stops once
  // the client has gone.
  struct StreamedSlot {
    std::string_view name;
    std::function<void(BodyWriter& out)> write;
  };
  void write_streamed(std::string_view name, nlohmann::json view,
                      const std::vector<StreamedSlot>& slots, BodyWriter& out) const;

  // One template parsed once and rendered for many values in turn, each appended to a text
  // (the items of a streamed page). No page values; partials from the folder.
  class Repeated {
   public:
    ~Repeated();
    Repeated(Repeated&&) noexcept;
    void append(const nlohmann::json& values, std::string& out);

   private:
    friend class Templates;
    struct Parsed;
    explicit Repeated(std::unique_ptr<Parsed> parsed);
    std::unique_ptr<Parsed> parsed_;
  };
  // Throws std::runtime_error for a missing or malformed template.
  Repeated repeated(std::string_view name) const;

  // A template of escaped values ({{field}}) and sections on them, shown while the field's text
  // is not empty ({{#field}}...{{/field}}) or is empty ({{^field}}...{{/field}}); no partials or
  // raw values. Filled from texts given in the order the fields were named: for table rows
  // written by the thousand with no value built for each. Every tag is taken where it stands
  // (no line of its own is dropped), and the file's last line feed is left out.
  class Fields {
   public:
    void append(std::initializer_list<std::string_view> values, std::string& out) const;
    // The template's own text in bytes, every section's included: with a guess at the values,
    // what a run of rows will take.
    std::size_t text_size() const;

   private:
    friend class Templates;
    enum class Kind { text, value, shown_if_set, shown_if_empty };
    struct Step {
      Kind kind;
      std::string text;       // Kind::text
      std::size_t field = 0;  // the index of the value the step reads
      std::size_t end = 0;    // a section's first step after it
    };
    std::vector<Step> steps_;
  };
  // Throws std::runtime_error for a missing template, any other tag, a field not named, or a
  // section not closed in order.
  Fields fields(std::string_view name, std::initializer_list<std::string_view> names) const;

  // Forgets cached template texts (after the files changed).
  void clear_cache();

  // Opaque; public only so the renderer in the .cpp can name it.
  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace web
