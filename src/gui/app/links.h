// The web pages behind the links of the main window. Lumora ships them as local help pages, so
// the links work without a network.
#pragma once

#include <QUrl>

namespace lumora {

// The first instructions page (converting pictures).
QUrl FirstVideoPageUrl();
// The second instructions page (importing from a camera card).
QUrl SecondVideoPageUrl();
// The page about Lumora and how to support it.
QUrl DonationPageUrl();

// Opens the page in the default browser. A page that cannot be opened is ignored.
void OpenPage(const QUrl &url);

} // namespace lumora
