import QtQuick
import QtQuick.Controls

// Shown while the start waits on something slow (a keyring that takes its time to answer).
BusyIndicator {
    objectName: "startupSpinner"
    running: true
}
