#pragma once
// The operator's console: a web page at /console that browses and edits the tree, shows the ranking,
// the buildings on the map, the latest matches and the server's figures. The page itself is public
// (plain HTML, CSS and JavaScript from ServerOptions::consoleDir, read once at start); everything it
// shows comes from requests that carry the admin credential as an "Authorization: Bearer" header.
// Every answer of the console carries a strict Content-Security-Policy.

#include <string>

#include "service.hpp"

namespace cloud {

// GET /console (sent on to /console/), /console/ (index.html), /console/<file> for each file of the
// console's folder, and /console/map.json (admin credential only): the buildings of
// ServerOptions::consoleMap as {"file", "bounds"?, "buildings": [{"id", "name", "type", "outline":
// [[lat, lon], ...]}]}, read from the extract at the first request; 404 when no map is set or it
// cannot be read (the page then shows a table). Logs a warning when the folder cannot be read.
void addConsoleRoutes(Router& routes, Service& service);

// Whether req is the map's request, which reads the extract once (off the event loops).
bool isConsoleMapRequest(const httplib::Request& req);

}  // namespace cloud
