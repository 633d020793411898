// A later start that only hands its files over, built from the program's own
// hand-off code but linked to Qt Core and Network alone: timed beside the
// real executable (bench/handoff.sh), it shows what loading the GUI
// libraries costs a later start. Without a running window it opens none and
// exits with 2.
#include "app/handoff.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication core(argc, argv);
    const int handedOff = app::handOffOrBecomeInstance(QCoreApplication::arguments().mid(1));
    return handedOff >= 0 ? handedOff : 2;
}
