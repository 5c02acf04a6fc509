// The inspector's grids as the bands' row descriptions (display/BandRows.h) lay them out.
#pragma once

namespace quillon {

class InspectorGrid;
struct BandLayout;

// A grid named after the band, with its rows, their captions, kinds and places on the lines.
InspectorGrid* createBandGrid(const BandLayout& band);

// The width at which an ID3v2 grid shows the values of a typical album whole: forty letters of
// title, artist, album and album artist, track "12/12", disc "1/2", year "2024" and genre
// "Alternative Rock".
int typicalAlbumWidth(const InspectorGrid& id3v2Grid);

} // namespace quillon
