#pragma once

// Maps the font faces the design names ("Comic Sans MS", "Arial") to installed metric
// look-alikes. Call once after the application object exists.
void mapDesignFonts();
