// The compiled-in pictures and help pages (icon, banner, small picture, help pages).
#pragma once

namespace lumora {

// Registers the resources of the static GUI library; safe to call more than once.
void InitResources();

} // namespace lumora
