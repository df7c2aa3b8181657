import QtQuick
import Quillmate

// A glyph (Material icon paths on a 24×24 grid) at `size`. `name` picks one of the glyphs the
// "icon" image provider knows; `crossed` strikes it through. Every icon with the same name,
// colour and size shares one cached image.
Image {
    id: icon
    property string name
    property color color: Theme.icon
    property int size: 20
    property bool crossed: false
    width: size
    height: size
    sourceSize: Qt.size(size, size)
    source: Icons.source(name, color, crossed)
}
