#pragma once

#include "catalogue/catalogue_database.h"
#include "catalogue/volume_identity.h"

#include <cstddef>
#include <string>

// Where the find window's catalogue is and how much it shows; the program
// takes the defaults, tests a catalogue and system tables of their own.
struct FinderSettings {
    std::string catalogue = DefaultCataloguePath();
    SystemTables tables;
    std::size_t limit = 1000; // rows a search shows at most; a note says when more matched
    // How long an add waits for another krz that writes the catalogue: the
    // wait is the add's thread's, but a window closed meanwhile waits for it.
    int busyTimeoutMs = 30000;
};
