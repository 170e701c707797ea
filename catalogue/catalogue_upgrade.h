#pragma once

class Database;

// Brings a catalogue of version 1 (one row per object, a search table per
// kind of name) up to version 2 in one transaction: the objects packed into
// their files' rows, the files' names among the names, every name with its
// lists of files. Nothing is lost; a failure leaves it at version 1.
void UpgradeCatalogue(Database& db);
