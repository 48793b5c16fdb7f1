#pragma once

#include <QString>

#include <string>
#include <string_view>

// Small helpers of the forms' construction.
namespace quorin::shell {

// The widget with its designed name, which tests and style sheets find it by.
template <typename Widget>
Widget* named(Widget* widget, const char* name)
{
    widget->setObjectName(name);
    return widget;
}

inline QString q(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace quorin::shell
