#pragma once

// Memory that the program freed but the allocator kept. After a large piece
// of work (reading every bookmark file into a new index) the allocator holds
// on to the pages of everything that work freed; handing them back keeps the
// resident size near what is in use.
class FreedMemory {
public:
    // Hands the freed pages back to the system, on the global pool (it walks
    // the whole heap), then calls done there when it is given.
    static void returnToSystem(void (*done)() = nullptr);
};
