/*
 * Turns a formula text into a tree by recursive descent and computes numbers from that tree. The
 * parse methods share the cursor m_nPos and the nesting count m_nDepth, and a null node passed
 * upwards means failure. Parse keeps a tree only if the whole text was consumed. The owner and the
 * data source should be set before the text, because names of data objects are checked during
 * parsing and looked up again at each evaluation. Evaluation walks the tree recursively, which is
 * why its height is bounded.
 */
#include "tables/GridExpression.h"

#include <cmath>
#include <cstring>

#include "os/Archive.h"
#include "tables/TableData.h"
#include "tables/TableText.h"

// '@' ends a name, but no parse level accepts it, so a formula containing it yields no tree.
const char* const g_strGridOperators = "+-*/|^@<>!()";

namespace {

struct FunctionName {
  const char* name;
  std::uint8_t op;
};

// The names are in upper case because ParseItem compares them with the upper-cased name.
constexpr FunctionName kFunctions[] = {
    {"SIN", GRID_FN_SIN}, {"COS", GRID_FN_COS},   {"EXP", GRID_FN_EXP},   {"SQRT", GRID_FN_SQRT},
    {"LOG", GRID_FN_LOG}, {"TG", GRID_FN_TG},     {"CTG", GRID_FN_CTG},   {"ASIN", GRID_FN_ASIN},
    {"ACOS", GRID_FN_ACOS}, {"ATG", GRID_FN_ATG},
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// strchr also finds the terminating zero, so the end of the text has to be excluded first.
bool IsOperatorChar(char c) { return c != '\0' && std::strchr(g_strGridOperators, c) != nullptr; }

// Trimmed, non-empty, decimal digits only; the value saturates at a bound no
// table reaches, so a long digit string is simply outside the table.
bool ReadIndexPart(CString part, std::int32_t& value) {
  part.Trim();
  // An empty part is refused, so "RC12" is no cell reference and is looked up as a data object.
  if (part.IsEmpty()) return false;
  for (int i = 0; i < part.GetLength(); ++i)
    if (!IsDigit(part[i])) return false;
  value = tables::LeadingDigitsValue(part, 0x7FFFFFFF);
  return true;
}

}  // namespace

CGridExpression::~CGridExpression() { FreeTree(); }

void CGridExpression::FreeTree() { m_root.reset(); }

std::int32_t CGridExpression::SetText(const CString& text) {
  if (text.IsEmpty()) return 0;
  m_strText = text;
  return Parse();
}

std::int32_t CGridExpression::Parse() {
  if (m_strText.IsEmpty()) return 0;
  FreeTree();
  m_nPos = 0;
  m_nDepth = 0;
  m_root = ParseSum();
  // Text left over means failure even though a tree was built: "1+2)" stops at the bracket and
  // answers 3. "1+" fails at its end and answers 2, so only -1 signals success.
  if (Peek() != '\0') FreeTree();
  return m_root ? -1 : m_nPos;
}

void CGridExpression::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar.WriteString(m_strText);
    return;
  }
  m_strText = ar.ReadString();
  m_nPos = 0;
  // Parse returns at once on an empty text, so the old tree must be dropped here or it would
  // outlive the text it came from.
  FreeTree();
  Parse();
}

char CGridExpression::Peek() const { return m_nPos < m_strText.GetLength() ? m_strText[m_nPos] : '\0'; }

bool CGridExpression::AtOperatorOrEnd() const {
  const char c = Peek();
  return c == '\0' || IsOperatorChar(c);
}

void CGridExpression::SkipSpaces() {
  while (m_nPos < m_strText.GetLength() && m_strText[m_nPos] == ' ') ++m_nPos;
}

// Takes both children, which are destroyed with the call if the node would be too high. m_nDepth
// doesn't grow along a chain such as "1+1+1", but the height does, by one per operator. This check
// therefore limits the recursion of EvalNode and of the tree's destruction: 256 operands fit, 257
// do not.
CGridExpression::NodePtr CGridExpression::MakeNode(std::uint8_t op, NodePtr left, NodePtr right) const {
  auto node = std::make_unique<CGridExprNode>();
  node->op = op;
  std::int32_t below = 0;
  if (left) below = left->height;
  if (right && right->height > below) below = right->height;
  node->height = below + 1;
  if (node->height > kMaxDepth) return nullptr;
  node->left = std::move(left);
  node->right = std::move(right);
  return node;
}

// Each new node becomes the left operand of the next, so "8-3-2" is (8-3)-2 = 3 and "2^3^2" is 64.
// A null from MakeNode ends the loop and is returned as the failure.
CGridExpression::NodePtr CGridExpression::ParseLevel(const char* ops, NodePtr (CGridExpression::*next)()) {
  NodePtr left = (this->*next)();
  while (left && Peek() != '\0' && std::strchr(ops, Peek())) {
    const std::uint8_t op = static_cast<std::uint8_t>(Peek());
    ++m_nPos;
    NodePtr right = (this->*next)();
    if (!right) return nullptr;
    left = MakeNode(op, std::move(left), std::move(right));
  }
  return left;
}

CGridExpression::NodePtr CGridExpression::ParseSum() { return ParseLevel("+-", &CGridExpression::ParseProduct); }
CGridExpression::NodePtr CGridExpression::ParseProduct() { return ParseLevel("*/", &CGridExpression::ParsePower); }
CGridExpression::NodePtr CGridExpression::ParsePower() { return ParseLevel("^", &CGridExpression::ParseComparison); }
// Comparisons bind tighter than arithmetic: "1+2<3" is 1+(2<3), which gives 2.
CGridExpression::NodePtr CGridExpression::ParseComparison() { return ParseLevel("<>", &CGridExpression::ParseNot); }

CGridExpression::NodePtr CGridExpression::ParseNot() {
  // Every nesting of the descent passes here: the bound keeps the stack.
  if (m_nDepth >= kMaxDepth) return nullptr;
  ++m_nDepth;
  NodePtr node;
  if (Peek() == '!') {
    ++m_nPos;
    NodePtr operand = ParseNot();
    // The operand goes to the right child, where EvalNode reads it for this operator; the other
    // one-operand nodes use the left.
    if (operand) node = MakeNode(GRID_OP_NOT, nullptr, std::move(operand));
  } else {
    node = ParsePrimary();
  }
  --m_nDepth;
  return node;
}

CGridExpression::NodePtr CGridExpression::ParsePrimary() {
  SkipSpaces();
  const char c = Peek();
  if (c == '-') {
    ++m_nPos;
    // The minus covers the whole sum that follows: "-2+3" gives -5, and "5*-2+3" gives 5*(-(2+3))
    // = -25.
    NodePtr sum = ParseSum();
    if (!sum) return nullptr;
    auto minusOne = std::make_unique<CGridExprNode>();
    minusOne->op = GRID_OP_CONST;
    minusOne->value = -1.0;
    return MakeNode('*', std::move(minusOne), std::move(sum));
  }
  if (c == '(' || c == '|') {
    // A bar closes the group when it stands where an operator could, and opens a new one where an
    // operand is expected, so "||A|+1|" nests.
    const char close = c == '(' ? ')' : '|';
    ++m_nPos;
    NodePtr sum = ParseSum();
    if (!sum || Peek() != close) return nullptr;
    ++m_nPos;
    return c == '(' ? std::move(sum) : MakeNode(GRID_OP_ABS, std::move(sum), nullptr);
  }
  return ParseItem();
}

CGridExpression::NodePtr CGridExpression::ParseItem() {
  const std::int32_t start = m_nPos;
  SkipSpaces();
  bool digits = false;
  double constant = 0.0;
  if (IsDigit(Peek())) {
    digits = true;
    while (IsDigit(Peek()) || Peek() == '.') ++m_nPos;
    constant = tables::ParseDoublePrefix(m_strText.c_str() + start);
  }
  // Digits make a constant only if an operator or the end follows. Otherwise the text is read
  // again from start as a name, so "2AB" keeps its leading digit.
  if (AtOperatorOrEnd()) {
    if (!digits) return nullptr;
    auto node = std::make_unique<CGridExprNode>();
    node->op = GRID_OP_CONST;
    node->value = constant;
    return node;
  }
  while (!AtOperatorOrEnd()) ++m_nPos;
  const CString name = m_strText.Mid(start, m_nPos - start);
  CString upper(name);
  upper.MakeUpper();
  for (const FunctionName& f : kFunctions) {
    if (upper != f.name) continue;
    // The argument is one primary, so "SIN(1)^2" squares the sine.
    NodePtr argument = ParsePrimary();
    if (!argument) return nullptr;
    // The levels above look for an operator without skipping blanks; this lets "SIN(1) +2" parse.
    SkipSpaces();
    return MakeNode(f.op, std::move(argument), nullptr);
  }
  std::int32_t row = 0, column = 0;
  const bool cellRef = ReadCellRef(name, row, column);
  double probe = 0.0;
  // A name that is no cell reference must exist as a numeric data object now, or the parse fails.
  // The probed value is discarded, since EvalNode fetches it afresh.
  if (!cellRef && !GetNamedNumber(name, probe)) return nullptr;
  auto node = std::make_unique<CGridExprNode>();
  node->op = GRID_OP_NAME;
  node->name = name;
  node->cellRef = cellRef;
  node->row = row;
  node->column = column;
  SkipSpaces();
  return node;
}

bool CGridExpression::ResolveCellRef(const CString& name, double& value) const {
  std::int32_t row = 0, column = 0;
  if (!ReadCellRef(name, row, column)) return false;
  value = m_owner ? m_owner->GetCellNumber(row, column) : 0.0;
  return true;
}

// Checks the form only, not whether the table has such a cell. The shortest reference is "R1C1",
// hence the minimum of 4 characters. The first letter tells which part comes first, so "R2C3" and
// "c3r2" both give row 2, column 3. The outputs count only when the answer is true.
bool CGridExpression::ReadCellRef(const CString& name, std::int32_t& row, std::int32_t& column) {
  CString text(name);
  text.Trim();
  if (text.GetLength() < 4) return false;
  const char first = text[0];
  CString rowPart, columnPart;
  if (first == 'R' || first == 'r') {
    const int at = text.FindOneOf("Cc");
    if (at < 0) return false;
    rowPart = text.Mid(1, at - 1);
    columnPart = text.Mid(at + 1);
  } else if (first == 'C' || first == 'c') {
    const int at = text.FindOneOf("Rr");
    if (at < 0) return false;
    columnPart = text.Mid(1, at - 1);
    rowPart = text.Mid(at + 1);
  } else {
    return false;
  }
  return ReadIndexPart(rowPart, row) && ReadIndexPart(columnPart, column);
}

bool CGridExpression::GetNamedNumber(const CString& name, double& value) const {
  return m_data && m_data->GetNumberByName(name, value) == 1;
}

std::int32_t CGridExpression::Evaluate(double& out) const {
  if (!m_root) return -1;
  out = EvalNode(*m_root);
  return 0;
}

bool CGridExpression::EvaluateAllFound(double& out) const {
  // Cleared first because an earlier evaluation may have left it set. When a name is missing, out
  // is still written, with 0 used for that name.
  m_bNameMissing = false;
  return Evaluate(out) == 0 && !m_bNameMissing;
}

double CGridExpression::EvalNode(const CGridExprNode& node) const {
  auto left = [&] { return node.left ? EvalNode(*node.left) : 0.0; };
  auto right = [&] { return node.right ? EvalNode(*node.right) : 0.0; };
  switch (node.op) {
    // The left value is stored first because C++ doesn't fix the order in which the operands of +
    // are evaluated. The same holds for the other operators with a local l.
    case '+': { const double l = left(); return l + right(); }
    case '-': { const double l = left(); return l - right(); }
    case '*': { const double l = left(); return l * right(); }
    case '/': {
      const double r = right();
      const double l = left();
      // A zero divisor gives a finite number: 5/0 evaluates to -5000.
      return r == 0.0 ? -l / 0.001 : l / r;
    }
    case '<': { const double l = left(); return l < right() ? 1.0 : 0.0; }
    case '>': { const double l = left(); return l > right() ? 1.0 : 0.0; }
    case GRID_OP_NOT: return right() == 0.0 ? 1.0 : 0.0;
    case '^': { const double l = left(); return std::pow(l, right()); }
    case GRID_OP_ABS: return std::fabs(left());
    case GRID_OP_CONST: return node.value;
    case GRID_OP_NAME: {
      if (node.cellRef) return m_owner ? m_owner->GetCellNumber(node.row, node.column) : 0.0;
      double value = 0.0;
      if (GetNamedNumber(node.name, value)) return value;
      // Evaluation continues with 0 for the missing name; only EvaluateAllFound reports it.
      m_bNameMissing = true;
      return 0.0;
    }
    // Angles are in radians, as in the standard library.
    case GRID_FN_SIN: return std::sin(left());
    case GRID_FN_COS: return std::cos(left());
    case GRID_FN_EXP: return std::exp(left());
    case GRID_FN_SQRT: { const double a = left(); return a < 0.0 ? 0.0 : std::sqrt(a); }
    // Natural logarithm. Zero and negative arguments give 0, as negative ones do for SQRT.
    case GRID_FN_LOG: { const double a = left(); return a > 0.0 ? std::log(a) : 0.0; }
    case GRID_FN_TG: return std::tan(left());
    case GRID_FN_CTG: return 1.0 / std::tan(left());
    case GRID_FN_ASIN: return std::asin(left());
    case GRID_FN_ACOS: return std::acos(left());
    case GRID_FN_ATG: return std::atan(left());
    default: return 0.0;
  }
}
