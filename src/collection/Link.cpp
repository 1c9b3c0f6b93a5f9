/*
 * Makes a new Link, default-built apart from a fresh UUID.
 */
#include "collection/Link.h"

#include "platform/Uuid.h"

Link Link::inserted() {
    Link link;
    link.uuid = Uuid::make();
    return link;
}
