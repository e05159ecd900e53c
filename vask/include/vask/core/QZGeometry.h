// Geometry of the engine: float points, sizes and rectangles in content
// points (y grows downward), and integer grid positions.
// Header-only: shared with libraries that do not link the engine.
#pragma once

struct CGPoint {
    float x = 0.0f;
    float y = 0.0f;
    friend bool operator==(const CGPoint&, const CGPoint&) = default;
};

struct CGSize {
    float width = 0.0f;
    float height = 0.0f;
    friend bool operator==(const CGSize&, const CGSize&) = default;
};

struct CGRect {
    CGPoint origin;
    CGSize size;
    friend bool operator==(const CGRect&, const CGRect&) = default;
};

// Column and row on a grid; the row grows downward.
struct QZPosition {
    int x = 0;
    int y = 0;
    friend bool operator==(const QZPosition&, const QZPosition&) = default;
};

inline CGPoint CGPointMake(float x, float y) { return CGPoint{x, y}; }
inline CGSize CGSizeMake(float w, float h) { return CGSize{w, h}; }
inline CGRect CGRectMake(float x, float y, float w, float h) { return CGRect{{x, y}, {w, h}}; }
inline QZPosition QZPositionMake(int x, int y) { return QZPosition{x, y}; }

inline CGPoint CGPointAdd(CGPoint a, CGPoint b) { return {a.x + b.x, a.y + b.y}; }
inline CGPoint CGPointSub(CGPoint a, CGPoint b) { return {a.x - b.x, a.y - b.y}; }
inline CGPoint CGPointMul(CGPoint a, float k) { return {a.x * k, a.y * k}; }
inline bool CGRectContainsPoint(const CGRect& r, CGPoint p) {
    return p.x >= r.origin.x && p.y >= r.origin.y && p.x < r.origin.x + r.size.width &&
           p.y < r.origin.y + r.size.height;
}
