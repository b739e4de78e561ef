#pragma once

// A configuration shaped like a program's: a numeric-or-text option that needs a restart,
// a boolean and a text option, next to the kit's theme item.

#include "kit/core/config.h"

namespace korvane::test {

class TestConfig : public fluent::ConfigBase
{
public:
    TestConfig()
    {
        scale = addItem(new fluent::OptionsConfigItem(
            QStringLiteral("Window"), QStringLiteral("DpiScale"), QStringLiteral("Auto"),
            {1, 1.25, 1.5, QStringLiteral("Auto")}, /*restart=*/true));
        flag = addItem(new fluent::OptionsConfigItem(QStringLiteral("Window"),
                                                     QStringLiteral("Flag"), false, {true, false}));
        source = addItem(new fluent::OptionsConfigItem(
            QStringLiteral("Update"), QStringLiteral("source"), QStringLiteral("mirror"),
            {QStringLiteral("direct"), QStringLiteral("mirror"), QStringLiteral("镜像")}));
    }
    fluent::OptionsConfigItem *scale;
    fluent::OptionsConfigItem *flag;
    fluent::OptionsConfigItem *source;
};

} // namespace korvane::test
