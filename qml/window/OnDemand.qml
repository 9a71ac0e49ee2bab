import QtQml

// An object made the first time it is needed and kept from then on, such as
// a dialog: a run opens few of them, and each one made at start delays the
// window's first frame. Its document is named by URL, not by type, so that
// even the modules it imports (the file dialogs') load only when it is made.
QtObject {
    // The object's document; a relative URL is taken from the document that
    // sets it through Qt.resolvedUrl().
    property url source
    // The item the object is made under.
    property QtObject owner: null
    // The object once made (by get()), else null.
    property QtObject object: null
    // Kept for as long as the object lives.
    property Component component: null

    // Emitted once, as the object has been made.
    signal made(QtObject created)

    // The object, made now if it is not yet.
    function get() {
        if (object)
            return object
        component = Qt.createComponent(source)
        const created = component.createObject(owner)
        if (!created) {
            console.warn("OnDemand: " + component.errorString())
            return null
        }
        object = created
        made(created)
        return created
    }
}
