#pragma once

// Whether an object is partway through its destruction, seen from outside.
// C++ destroys an object from its most derived class down: once a class's
// destructor has run, the object's virtual functions are its base's. Qt
// Quick's accessibility interface does not know this: asked about an item
// whose control has already been destroyed (Qt Quick's item destructor
// takes it out of its parent and reports the change of visibility), it
// calls the control's virtual functions through a table that no longer has
// them, and the program crashes.

class QObject;

namespace ObjectLifetime {

// True once the destructor of the object's own class (the most derived
// C++ class its meta-object names) has run, up to the end of QObject's.
bool isBeingDestroyed(const QObject* object);

} // namespace ObjectLifetime
