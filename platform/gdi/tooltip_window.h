// The tooltip class ("tooltips_class32"), registered with the other common controls.
#pragma once

namespace aur::platform::gdi {

void RegisterTooltipWindowClass();

} // namespace aur::platform::gdi
