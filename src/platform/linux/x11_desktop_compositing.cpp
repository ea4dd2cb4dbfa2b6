#include "platform/linux/x11_desktop_compositing.h"

#include "platform/linux/x11_selection.h"

namespace vertavo {

bool X11DesktopCompositing::composites() const {
    // Off X11 there is nothing to ask; a compositor is assumed, as on Wayland.
    return x11ScreenSelectionOwned("_NET_WM_CM_S").value_or(true);
}

}  // namespace vertavo
