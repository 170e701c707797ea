#pragma once

class Database;

// Brings a catalogue of an older version up to this krz's in one
// transaction; nothing is lost, and a failure leaves it as it was. From
// version 1 (one row per object, a search table per kind of name): the
// objects packed into their files' rows, the files' names among the names,
// every name with its lists of files. From version 2: the columns of the
// whole stamp, NULL in the rows there are, whose files are read again once.
void UpgradeCatalogue(Database& db);

// Version 2 to 3, inside the caller's transaction: also the last step of
// making a new catalogue.
void UpgradeToVersion3(Database& db);
