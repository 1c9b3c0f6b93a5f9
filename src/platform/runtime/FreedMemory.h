#pragma once

// Memory that the program freed but the allocator kept. After a large piece
// of work (reading every bookmark file into a new index) the allocator holds
// on to the pages of everything that work freed; handing them back keeps the
// resident size near what is in use.
class FreedMemory {
public:
    // From now on, large blocks get pages of their own that go back when they
    // are freed, and a heap whose free top grows past a few hundred kilobytes
    // gives it back, whatever was freed before. (Left to itself, the
    // allocator raises both bounds to the largest block freed so far, so
    // after one refresh tens of megabytes of freed memory stay resident in
    // the heaps of the threads that read.) Call before threads start.
    static void returnPromptly();
    // Hands the freed pages back to the system, on the global pool (it walks
    // the whole heap), then calls done there when it is given.
    static void returnToSystem(void (*done)() = nullptr);
};
