/*
 * Stores objects and samples in two lists and keeps, for each ObjId, the indices of its samples;
 * AddPoint extends list and index together, and Clear empties all three.
 */
#include "draw/Drawing.h"

namespace {
// Lets SampleIndices return a reference for an ObjId without samples.
const std::vector<std::int32_t> kNoSamples;
}

TDrawObj& TDrawing::AddObject(const TDrawObj& obj) {
    FDrawList.push_back(obj);
    TDrawObj& stored = FDrawList.back();
    stored.Id = std::int32_t(FDrawList.size() - 1);
    return stored;
}

TDrawObj& TDrawing::AddLoadedObject(const TDrawObj& obj) {
    FDrawList.push_back(obj);
    return FDrawList.back();
}

TPoints& TDrawing::AddPoint(const TPoints& pt) {
    FPointList.push_back(pt);
    FSamplesByObj[pt.ObjId].push_back(std::int32_t(FPointList.size() - 1));
    return FPointList.back();
}

TDrawObj* TDrawing::FindObject(std::int32_t id) {
    // A negative id skips the index test but still reaches the scan, which returns the first match
    // when loaded objects share an Id.
    if (id >= 0 && size_t(id) < FDrawList.size() && FDrawList[size_t(id)].Id == id) return &FDrawList[size_t(id)];
    // Ids equal indices in everything this program writes; a damaged file may differ.
    for (TDrawObj& o : FDrawList)
        if (o.Id == id) return &o;
    return nullptr;
}

const TDrawObj* TDrawing::FindObject(std::int32_t id) const {
    return const_cast<TDrawing*>(this)->FindObject(id);
}

const std::vector<std::int32_t>& TDrawing::SampleIndices(std::int32_t objId) const {
    const auto it = FSamplesByObj.find(objId);
    return it == FSamplesByObj.end() ? kNoSamples : it->second;
}

void TDrawing::Clear() {
    FDrawList.clear();
    FPointList.clear();
    FSamplesByObj.clear();
}
