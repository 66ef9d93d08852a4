#pragma once
// Stored layouts of drawing objects (723 bytes, "MainEvt.evt") and stroke samples
// (51 bytes, "Pts.evt"), and the scaling between an object's own page and the current one.
//
// Records are written field by field at fixed offsets, little-endian, whatever the host's
// struct layout or long double format is.

#include "draw/DrawObj.h"

#include <QByteArray>
#include <QSize>

#include <array>
#include <cstdint>

constexpr int DrawRecordSize = 723;
constexpr int PtsRecordSize = 51;
constexpr int ShortStringMax = 255;

using TDrawRecord = std::array<std::uint8_t, DrawRecordSize>;
using TPtsRecord = std::array<std::uint8_t, PtsRecordSize>;

// Object to record. `record` must hold DrawRecordSize bytes; every byte is written.
void ObjToRecord(const TDrawObj& obj, std::uint8_t* record);
TDrawRecord ObjToRecord(const TDrawObj& obj);

// Record to object: the object is initialised first, then takes the fields a loaded object
// keeps (Action, Spare, RefId, PrevAngle, ScrollY, ScrollX and PlainPaper stay at defaults).
void RecordToObj(const std::uint8_t* record, TDrawObj& obj);

// Sample to record and back; every field of a sample is kept.
void PtsToRecord(const TPoints& pt, std::uint8_t* record);
TPtsRecord PtsToRecord(const TPoints& pt);
void RecordToPts(const std::uint8_t* record, TPoints& pt);

// x87 80-bit extended float, 10 bytes: 64-bit significand with explicit integer bit,
// then sign and 15-bit exponent (bias 16383). Exact for every value a long double holds
// on this platform; values outside its range become infinities or zero.
void EncodeExtended(long double value, std::uint8_t* out10);
long double DecodeExtended(const std::uint8_t* in10);

// Short string field: length byte plus 255 bytes of UTF-8. Text longer than 255 bytes is
// cut on a character boundary; bytes after the length are zero.
void EncodeShortString(const QString& text, std::uint8_t* out256);
// Limits applied to geometry read from stored records (see RecordToObj / RecordToPts).
inline constexpr int MaxStoredCoordinate = 1 << 20;
inline constexpr int MaxStoredLineWidth = 4096;

QString DecodeShortString(const std::uint8_t* in256);
// The UTF-8 bytes a short string field keeps of `text`.
QByteArray ShortStringBytes(const QString& text);

// Rounding used for coordinates: nearest, halves to even; saturates at the int32 range,
// NaN gives 0.
std::int32_t RoundHalfEven(double value);

// Scaling between the object's page (PageWidth x PageHeight) and a page of size `page`.
// Points are rounded (halves to even); rectangles and single points are scaled in single
// precision without rounding. An object without a usable page size (events, damaged
// records: a width or height that is not positive) is taken as made on `page` itself.
QPoint ScaleToPage(const QPoint& p, const TDrawObj& obj, const QSize& page);
TSinglePoint ScaleToPage(const TSinglePoint& p, const TDrawObj& obj, const QSize& page);
TSingleRect ScaleToPage(const TSingleRect& r, const TDrawObj& obj, const QSize& page);
QPoint ScaleToStored(const QPoint& p, const TDrawObj& obj, const QSize& page);
TSinglePoint ScaleToStored(const TSinglePoint& p, const TDrawObj& obj, const QSize& page);
TSingleRect ScaleToStored(const TSingleRect& r, const TDrawObj& obj, const QSize& page);
