#pragma once
// The help the program carries itself, in Chinese: the collect modes, the
// settings, the credentials, the data package and how to import it, and
// what each failure in the log means. The help tab and the side panel show
// it when services.ini names no help page. Sections have anchors
// (kHelpAnchor...) that the window scrolls to; the completion window asks
// for "failures" and "package" by name. Any thread; plain texts.
#include <QString>

namespace lanshan::app {

inline constexpr const char* kHelpAnchorModes = "modes";
inline constexpr const char* kHelpAnchorSettings = "settings";
inline constexpr const char* kHelpAnchorCredentials = "credentials";
inline constexpr const char* kHelpAnchorPackage = "package";
inline constexpr const char* kHelpAnchorFailures = "failures";
inline constexpr const char* kHelpAnchorLimit = "limit";

// The whole help page (HTML).
QString helpPageHtml();
// The side panel: a short start and links to the help's sections ("#anchor").
QString sidePanelHtml();

}  // namespace lanshan::app
