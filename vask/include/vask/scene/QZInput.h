// Key and mouse-button codes of the engine (ButtonName).
//
// Escape 2, F1..F12 3..14, Space 17, letters from 30 in keyboard rows
// (ASDFGHJKL, QWERTYUIOP, ZXCVBNM), mouse buttons 256 (left) and 257 (right).
// The codes 0, 1, 15, 16 and 18..29 carry the editing keys a text field needs.
//
// Where points arrive: the director hands every pointer event to the shown
// scene in scene coordinates (the logical 1024x768 content space, y down).
// The scene's inherited handlers pass them on; each hook receives its point
// in the receiver's PARENT space, the space in which the receiver's own
// `position` is given (the scene, having no parent, gets scene coordinates).
// See QZScene.h for who receives what.
#pragma once

enum ButtonName : unsigned {
    // editing keys (codes of our own in the free range)
    kbEnter = 0,
    kbBackspace = 1,
    kbTab = 15,
    kbDelete = 16,
    kbLeft = 18,
    kbRight = 19,
    kbUp = 20,
    kbDown = 21,
    kbHome = 22,
    kbEnd = 23,

    kbEscape = 2,
    kbF1 = 3,
    kbF2 = 4,
    kbF3 = 5,
    kbF4 = 6,
    kbF5 = 7,
    kbF6 = 8,
    kbF7 = 9,
    kbF8 = 10,
    kbF9 = 11,
    kbF10 = 12,
    kbF11 = 13,
    kbF12 = 14,
    kbSpace = 17,

    // row A S D F G H J K L
    kbA = 30,
    kbS = 31,
    kbD = 32,
    kbF = 33,
    kbG = 34,
    kbH = 35,
    kbJ = 36,
    kbK = 37,
    kbL = 38,
    // row Q W E R T Y U I O P
    kbQ = 39,
    kbW = 40,
    kbE = 41,
    kbR = 42,
    kbT = 43,
    kbY = 44,
    kbU = 45,
    kbI = 46,
    kbO = 47,
    kbP = 48,
    // row Z X C V B N M
    kbZ = 49,
    kbX = 50,
    kbC = 51,
    kbV = 52,
    kbB = 53,
    kbN = 54,
    kbM = 55,

    msLeft = 256,
    msRight = 257,
};

// The code of a letter key ('a'..'z' or 'A'..'Z'), or kbNone for any other
// character (used by back ends to map their key symbols).
constexpr unsigned kbNone = 0xFFFFFFFFu;
constexpr unsigned QZKeyForLetter(char c) {
    constexpr unsigned table[26] = {kbA, kbB, kbC, kbD, kbE, kbF, kbG, kbH, kbI, kbJ, kbK, kbL, kbM,
                                    kbN, kbO, kbP, kbQ, kbR, kbS, kbT, kbU, kbV, kbW, kbX, kbY, kbZ};
    if (c >= 'a' && c <= 'z') return table[c - 'a'];
    if (c >= 'A' && c <= 'Z') return table[c - 'A'];
    return kbNone;
}
