#pragma once
// Service addresses and network settings: options/services.ini in the
// program folder, with built-in defaults.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "text/text.h"

namespace lanshan {

struct NetworkSettings {
  std::vector<std::string> connectTo;  // libcurl CONNECT_TO entries, e.g. ":443:127.0.0.1:18443"
  std::string caFile;                  // extra CA bundle to trust besides the system's, empty for none
  bool reuseConnections = true;        // keep connections open between exchanges
  // The runners' default time-outs, for requests that name none: pages
  // (fetchUrl) and everything else the download reads (downloadUrl).
  int pageTimeoutSeconds = 60;
  int downloadTimeoutSeconds = 90;
  // The second engine's limits: connecting, and the longest silence of the
  // peer, each end the exchange after this many seconds; the whole exchange
  // ends after secondEngineTotalSeconds.
  int secondEnginePhaseSeconds = 15;
  int secondEngineTotalSeconds = 120;
  // Pictures of one item fetched at the same time by one worker (the
  // picture servers are a CDN, not the rationed pages); 1 fetches them one
  // after another. Pages and services always go one after another.
  int picturesAtOnce = 4;
};

// The extra CA file is read up to this size; a system bundle of every
// authority is a few hundred kilobytes.
inline constexpr std::size_t kLargestCaFile = 8 * 1024 * 1024;

struct ServiceSettings {
  Text item_page_host = "item.taobao.com";
  Text tmall_item_host = "detail.tmall.com";
  Text detail_skip_host = "detailskip.taobao.com";
  Text mobile_detail_host = "hws.m.taobao.com";
  Text mobile_desc_host = "hws.m.taobao.com";
  Text api_gateway = "http://gw.api.taobao.com";
  Text open_platform_site = "http://open.taobao.com";
  Text login_page = "https://login.taobao.com/";
  Text item_proxy;
  Text item_service;
  Text property_service;
  Text category_service;
  Text credential_source;
  Text help_page;
  Text side_page;
  Text failure_help_page;
  Text upload_help_page;
  NetworkSettings network;
};

// Reads DIR/options/services.ini. A missing file gives the defaults in
// silence; one that cannot be read (a folder, a FIFO or a device, larger
// than kLargestSettingsFile, no permission) gives them with one line
// through `report`, and is never waited on. Each malformed line is reported once and
// skipped, and a ca_file that is missing, unreadable or holds no certificate
// (or is no regular file, or is larger than kLargestCaFile) is reported once.
// [network] holds connect_to (blank-separated CONNECT_TO entries), ca_file
// (relative names are taken from DIR), reuse_connections (0 turns reuse off),
// page_timeout_seconds, download_timeout_seconds, second_engine_phase_seconds,
// second_engine_total_seconds and pictures_at_once (whole numbers from 1; a
// value that is not one is reported and the default kept).
ServiceSettings loadServiceSettings(const std::filesystem::path& programFolder,
                                    const std::function<void(const std::string&)>& report = {});

// The program folder: --home DIR (UTF-8), else LANSHAN_HOME, else beside the
// executable.
std::filesystem::path programFolder(const std::string& homeArgument, const char* argv0);

}  // namespace lanshan
