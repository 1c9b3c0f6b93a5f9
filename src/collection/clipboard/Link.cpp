/*
 * Gives a new clipboard Link carrying only a fresh UUID.
 */
#include "collection/clipboard/Link.h"

#include "platform/text/Uuid.h"

Link Link::inserted() {
    Link link;
    link.uuid = Uuid::make();
    return link;
}
