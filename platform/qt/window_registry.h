#pragma once
// What the freedesktop shell needs from the Qt forms run time: the 32-bit window and
// icon handles that forms::WindowHandle and forms::PictureHandle give out.
#include <QIcon>
#include <QString>
#include <cstdint>

namespace qtforms {

// Queues a window message for the control behind hwnd, handled later from the event loop; false (nothing queued) for an unknown handle.
bool PostWindowMessage(std::uint32_t hwnd, std::uint32_t message, std::uint32_t wParam, std::uint32_t lParam);
// Returns whether hwnd is a handle given out by forms::WindowHandle.
bool IsWindowHandle(std::uint32_t hwnd);
// Returns the caption of the window holding the control behind hwnd; empty for an unknown handle.
QString WindowCaption(std::uint32_t hwnd);
// Returns the icon behind a handle given out by forms::PictureHandle; a null icon for any other value.
QIcon IconForHandle(std::uint32_t handle);

}  // namespace qtforms
