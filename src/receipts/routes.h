#pragma once

namespace core {
struct AppContext;
}
namespace web {
class RouteGroup;
}

namespace receipts {

class CapturePull;
class CaptureRosterPush;

struct RouteGroups {
  web::RouteGroup& receipts;
  web::RouteGroup& bills;
  web::RouteGroup& pwa;
};

// The process-wide phone-capture pieces the routes act through.
struct CaptureServices {
  CaptureRosterPush& push;
  CapturePull& pull;
};

// The receipt pages (upload, match, review, list, items), the bill-line pages and phone
// capture (the phone's page and upload, the relay's address and QR code, pairing, Sync Mobile).
void register_routes(core::AppContext& context, RouteGroups groups, CaptureServices capture);

void register_capture_routes(core::AppContext& context, web::RouteGroup& pwa,
                             CaptureServices services);

}  // namespace receipts
