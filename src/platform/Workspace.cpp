/*
 * Gives tevu's own identifier as its executable's path, the form Linux applications are identified
 * by.
 */
#include "Workspace.h"

#include <QCoreApplication>

namespace tevu {

QString Workspace::ownBundleIdentifier()
{
    return QCoreApplication::applicationFilePath();
}

}  // namespace tevu
