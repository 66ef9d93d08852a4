#pragma once
// TDrawing: every drawing object and stroke sample of a presentation.
//
// DrawList holds the objects in creation order, which is also the paint order; PointList
// holds the samples of all strokes. Both are append-only: an object's Id is its index, and
// erasing only sets Deleted. References to objects and samples stay valid until Clear(),
// so a selection may point at objects.
//
// Samples of one stroke are consecutive in PointList only while nothing else is drawn
// meanwhile, so an index by ObjId (kept in list order) finds a stroke's samples without
// walking the whole PointList.

#include "draw/DrawObj.h"

#include <cstdint>
#include <deque>
#include <ranges>
#include <unordered_map>
#include <vector>

class TDrawing {
public:
    TDrawing() = default;
    TDrawing(const TDrawing&) = delete;
    TDrawing& operator=(const TDrawing&) = delete;

    // Appends a copy of `obj` with Id := the count before appending; returns the stored object.
    TDrawObj& AddObject(const TDrawObj& obj);
    // Appends a loaded object as it is (its Id comes from the file).
    TDrawObj& AddLoadedObject(const TDrawObj& obj);
    // Appends a sample; its ObjId must not change afterwards.
    TPoints& AddPoint(const TPoints& pt);

    int ObjectCount() const { return int(FDrawList.size()); }
    int PointCount() const { return int(FPointList.size()); }
    bool IsEmpty() const { return FDrawList.empty() && FPointList.empty(); }

    // Index access; no bounds check beyond the container's own.
    TDrawObj& Object(int index) { return FDrawList[size_t(index)]; }
    const TDrawObj& Object(int index) const { return FDrawList[size_t(index)]; }
    TPoints& Point(int index) { return FPointList[size_t(index)]; }
    const TPoints& Point(int index) const { return FPointList[size_t(index)]; }
    // The object with this Id, or null when there is none.
    TDrawObj* FindObject(std::int32_t id);
    const TDrawObj* FindObject(std::int32_t id) const;

    // Read access to the lists; objects and samples themselves may be changed through
    // Objects()/Points() (ranges over the lists that cannot add or remove entries).
    const std::deque<TDrawObj>& DrawList() const { return FDrawList; }
    const std::deque<TPoints>& PointList() const { return FPointList; }
    auto Objects() { return std::ranges::subrange(FDrawList.begin(), FDrawList.end()); }
    auto Points() { return std::ranges::subrange(FPointList.begin(), FPointList.end()); }

    // Indices into PointList of the samples whose ObjId is `objId`, in list order.
    const std::vector<std::int32_t>& SampleIndices(std::int32_t objId) const;
    int SampleCount(std::int32_t objId) const { return int(SampleIndices(objId).size()); }
    // The samples of a stroke in list order, as references.
    auto Samples(std::int32_t objId) {
        return SampleIndices(objId) |
               std::views::transform([this](std::int32_t i) -> TPoints& { return FPointList[size_t(i)]; });
    }
    auto Samples(std::int32_t objId) const {
        return SampleIndices(objId) | std::views::transform([this](std::int32_t i) -> const TPoints& {
                   return FPointList[size_t(i)];
               });
    }

    // Discards everything (new presentation, opening a project, exit).
    void Clear();

private:
    std::deque<TDrawObj> FDrawList;
    std::deque<TPoints> FPointList;
    std::unordered_map<std::int32_t, std::vector<std::int32_t>> FSamplesByObj;
};
