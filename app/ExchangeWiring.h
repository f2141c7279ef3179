#pragma once
// Puts the site exchange behind the main window: "View messages" shows the
// messages window, whose source links open in the browser (web addresses
// only); "Update directories" and the start-up check show the directories
// update window, whose "Exit" ends the program without the upload offer;
// "Move data" first writes the site's numbers an upload kept beside the
// database into their ads. The start-up calls it once, with the main
// window's own work.

namespace kt {

void AttachExchange();

} // namespace kt
