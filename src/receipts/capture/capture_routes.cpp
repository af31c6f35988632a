// The phone's capture page and its upload on the home network, and the desktop's capture
// routes: the relay capture page's address and QR code, pairing and Sync Mobile.

#include <nlohmann/json.hpp>

#include "base/log.h"
#include "core/account/mail.h"
#include "core/app_context.h"
#include "core/pages/form_refusal.h"
#include "core/settings/config.h"
#include "core/signin/csrf.h"
#include "core/signin/login_manager.h"
#include "db/session.h"
#include "formats/qr.h"
#include "ledger/editing/transaction_forms.h"
#include "receipts/capture/capture_processing.h"
#include "receipts/capture/capture_relay.h"
#include "receipts/capture_roster_push.h"
#include "receipts/pages/page_support.h"
#include "receipts/pages/receipt_review.h"
#include "receipts/pages/receipt_upload.h"
#include "receipts/receipt_files.h"
#include "receipts/routes.h"
#include "receipts/usage_tracking.h"
#include "web/application.h"
#include "web/request.h"
#include "web/response.h"
#include "web/router.h"

namespace receipts {

namespace {

using Json = nlohmann::json;

web::Response refuse(web::Request& request, std::string text, int status) {
  return core::refuse_form(request, core::RefusalAnswer::to_script(status, false), std::move(text));
}

// Judges the name alone, not the content, by exact comparison with the list; a name without one of
// these extensions is refused before anything is stored.
bool photo_extension(std::string_view filename) {
  const std::string extension = receipt_extension(filename);
  for (const char* allowed : {"bmp", "gif", "jpg", "png", "jpeg", "webp"}) {
    if (extension == allowed) return true;
  }
  return false;
}

// The credential leaves only in this address, and only to this computer's own browser.
bool from_this_computer(const web::Request& request) {
  return request.remote_addr == "127.0.0.1" || request.remote_addr == "::1" ||
         request.remote_addr.starts_with("::ffff:127.");
}

// The result contains the credential itself, so it must not be logged, and a caller has to test
// from_this_computer first, as both handlers below do.
std::string capture_page_address(const core::Config& config) {
  return core::cloud_proxy_base(config.get_string("AI_PROXY_URL")) +
         "/capture/page?key=" + config.get_string("CLOUD_PROXY_KEY");
}

// The handlers share one instance of this for as long as the routes exist, so the application
// context it refers to must live at least that long. The methods are const and keep no state
// between requests.
struct CaptureRoutes {
  core::AppContext& context;
  CaptureServices services;

  web::Response capture_page(web::Request& request) const {
    return context.web.render(request, "pwa/capture.html", {{"title", "Capture a receipt"}});
  }

  // Takes one photo from the phone through to a stored transaction within the request. The checks
  // run before any work: page token, file present, extension, then quota, so a refused upload
  // leaves no file on disk and costs no reading. A photo that could not be read answers 422, a
  // used-up quota 429 and an exception 500.
  web::Response upload(web::Request& request) const {
    if (!core::check_csrf(request)) return refuse(request, core::kPageExpired, 400);
    const web::UploadedFile* file = request.file("image");
    if (file == nullptr) return refuse(request, "No image provided", 400);
    if (file->filename.empty() || !photo_extension(file->filename)) {
      return refuse(request, "Invalid file", 400);
    }
    try {
      db::Session session(context.database);
      const std::int64_t user_id = signed_in_user_id(context, request);
      // The message is dereferenced only on refusal, so check_receipt_quota has to supply one
      // whenever it does not allow the upload.
      if (const auto [allowed, message] = check_receipt_quota(session, user_id); !allowed) {
        return refuse(request, *message, 429);
      }
      const std::string stored = save_receipt_image(context.config, file->filename, file->content);
      const auto path = ledger::receipt_path(context.config.get_string("UPLOAD_FOLDER"), stored);
      if (!path) throw std::runtime_error("the stored photo is outside the upload folder");
      CaptureInput input;
      input.full_path = *path;
      input.stored_path = stored;
      // A view into the uploaded file, which belongs to the request and outlives the processing
      // call.
      input.bytes = file->content;
      input.user_id = user_id;
      // Here the AI preferences come from the signed-in session; the relay pull has no such
      // request and passes the configured credential instead.
      input.preferences = session_ai_preferences(request);
      const auto settings = ReceiptAiSettings::from_config(context.config);
      const CaptureResult result = request.form.get("capture_type") == "bill"
                                       ? process_bill_capture(session, settings, input)
                                       : process_receipt_capture(session, settings, input);
      // The body has the same form in both cases and carries the error text on failure, so the
      // page can show why a photo was not taken.
      return web::Response::json(result.to_json(), result.success ? 200 : 422);
    } catch (const std::exception& failure) {
      // The details go to the log only; the phone gets a general sentence.
      base::log::error(std::string("Phone capture failed: ") + failure.what());
      return refuse(request, "Processing failed", 500);
    }
  }

  web::Response capture_url(web::Request& request) const {
    if (!from_this_computer(request)) web::abort(403);
    return web::Response::json({{"url", capture_page_address(context.config)}});
  }

  web::Response qrcode_image(web::Request& request) const {
    if (!from_this_computer(request)) web::abort(403);
    // The text response serves as a carrier for the raw PNG bytes, so its content type has to be
    // replaced afterwards.
    web::Response response =
        web::Response::text(formats::qr_png_bytes(capture_page_address(context.config), 10, 2));
    response.content_type = "image/png";
    // The picture encodes the address with the credential in it, so the browser is told not to
    // keep a copy.
    response.headers.set("Cache-Control", "no-store");
    return response;
  }

  // Runs a pull on the request's own thread and answers when it has ended. If another pull is
  // running it answers at once with success and busy both true, so the page can tell this from a
  // failure.
  web::Response sync_pending(web::Request& request) const {
    if (!request.is_json()) return refuse(request, "The request must be sent as JSON.", 400);
    // Opens a short session of its own on each call. It is called while the answer is being built,
    // after the pull, so the count includes what that pull has just stored.
    const auto attached = [this] {
      db::Session session(context.database);
      return attached_transaction_ids(session).size();
    };
    const Json busy = {{"success", true},
                       {"pulled", 0},
                       {"errors", 0},
                       {"busy", true},
                       {"message", "A sync is already running."}};
    if (services.pull.pull_is_running()) {
      Json answer = busy;
      answer["attached_count"] = attached();
      return web::Response::json(answer);
    }
    const auto outcome = services.pull.try_pull(signed_in_user_id(context, request));
    // The earlier test is only a shortcut: another pull can take the lock between it and try_pull,
    // and this branch then gives the same busy answer.
    if (!outcome) {
      Json answer = busy;
      answer["attached_count"] = attached();
      return web::Response::json(answer);
    }
    std::string message = "Already in sync.";
    // Successes take precedence in the sentence: with 2 pulled and 1 error it reads "2 capture(s)
    // synced.", and the error shows only in the errors field.
    if (outcome->pulled > 0) {
      message = std::to_string(outcome->pulled) + " capture(s) synced.";
    } else if (outcome->errors > 0) {
      message = std::to_string(outcome->errors) + " capture(s) could not be synced.";
    }
    return web::Response::json({{"success", true},
                                {"pulled", outcome->pulled},
                                {"errors", outcome->errors},
                                {"attached_count", attached()},
                                {"message", message}});
  }

  web::Response pair(web::Request& request) const {
    if (!core::check_csrf(request)) return refuse(request, core::kPageExpired, 400);
    db::Session session(context.database);
    const std::string_view outcome = services.push.pair_phone(session);
    // "paired" holds whatever the push returned, because pair_phone sets the mark before it sends.
    // The fate of the roster is reported separately as the outcome word.
    return web::Response::json({{"paired", true}, {"roster", outcome}});
  }
};

}  // namespace

void register_capture_routes(core::AppContext& context, web::RouteGroup& pwa,
                             CaptureServices services) {
  // Each handler holds a copy of this pointer, which keeps the object alive after this function
  // has returned.
  const auto routes = std::make_shared<CaptureRoutes>(CaptureRoutes{context, services});
  using Member = web::Response (CaptureRoutes::*)(web::Request&) const;
  // Every route added through this helper is wrapped in login_required, so the handlers can ask
  // for the signed-in user. A route added to the group directly would lack that wrapping.
  const auto add = [&](const char* rule, std::vector<std::string> methods, const char* name,
                       Member member) {
    pwa.add(rule, std::move(methods), name,
            context.login.login_required(
                [routes, member](web::Request& request) { return ((*routes).*member)(request); }));
  };
  add("/", {"GET"}, "capture_page", &CaptureRoutes::capture_page);
  add("/upload", {"POST"}, "upload", &CaptureRoutes::upload);
  add("/capture-url", {"GET"}, "capture_url", &CaptureRoutes::capture_url);
  add("/qrcode", {"GET"}, "qrcode_image", &CaptureRoutes::qrcode_image);
  add("/sync-pending", {"POST"}, "sync_pending", &CaptureRoutes::sync_pending);
  add("/pair", {"POST"}, "pair", &CaptureRoutes::pair);
}

}  // namespace receipts
