#pragma once
// The person card as a vCard 4.0 (RFC 6350), for Copy as vCard and Save
// vCard: UTF-8, CRLF line ends, lines folded at 75 octets.

#include "card/PersonCard.h"

#include <string>
#include <string_view>

std::string WriteVCard(const TPersonCard& card);

// `number` as a tel: URI (RFC 3966): its digits and a leading "+", each run of
// visual separators as one "-", an extension written "x123" or "ext. 123" as
// ";ext=123". Empty when it holds no digit.
std::string TelUri(std::string_view number);

// `text` escaped as a vCard text value: backslash, comma, semicolon and line
// breaks.
std::string EscapeVCardText(std::string_view text);

// `line` (without its CRLF) folded at 75 octets, never inside a UTF-8
// sequence, every line ended with CRLF.
std::string FoldVCardLine(std::string_view line);
