// The program's icon, drawn rather than shipped: a chip with an arrow into it.
#pragma once

#include <QIcon>

class ProgramIcon {
  public:
    static QIcon Make();
    // The update button's picture.
    static QIcon UpdateButton();
};
