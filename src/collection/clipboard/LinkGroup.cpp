/*
 * Makes groups with fresh UUIDs; each added link takes the group's id as it is at that moment.
 */
#include "collection/clipboard/LinkGroup.h"

#include "platform/text/Uuid.h"

LinkGroup LinkGroup::inserted() {
    LinkGroup group;
    group.uuid = Uuid::make();
    return group;
}

void LinkGroup::addLinksObject(Link link) {
    link.group = id;
    links.push_back(std::move(link));
}
