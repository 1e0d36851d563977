// CGridExpression: a cell formula of the history table, parsed once into a
// tree of CGridExprNode and evaluated on demand. A formula holds decimal
// constants, references to cells of the owner table ("R2C3", "c3r2"),
// numeric data objects by name, + - * / ^ < > !, |x| and ten functions.
// Cell references are resolved to their row and column when parsed; names of
// data objects stay text in the tree and are looked up at every evaluation,
// as their values change.
//
// The descent, loosest level first (levels 1 to 4 are left-associative and
// look at the operator without skipping blanks):
//   sum:        product { ('+'|'-') product }
//   product:    power { ('*'|'/') power }
//   power:      comparison { '^' comparison }
//   comparison: not { ('<'|'>') not }
//   not:        '!' not | primary
//   primary:    blanks, then '-' sum (minus one times the whole sum) |
//               '(' sum ')' | '|' sum '|' | item
// An item is a number (digits and '.', read by strtod's longest prefix), or
// a name running up to an operator character or the end: a function name
// followed by its primary argument, a cell reference or a numeric data
// object. Nesting is bounded: a text that nests deeper than kMaxDepth levels
// fails to parse where the bound is reached.
#pragma once

#include <cstdint>
#include <memory>

#include "os/CString.h"

class CArchive;
class ITableData;

// The numbers a formula reads from its table: rows and columns counted from
// 1; 0 outside the table.
class IGridCellNumbers {
public:
  virtual ~IGridCellNumbers() = default;
  virtual double GetCellNumber(std::int32_t row, std::int32_t column) const = 0;
};

// Operator codes of the nodes.
enum : std::uint8_t {
  GRID_OP_ABS = '|',
  GRID_OP_NOT = '!',
  GRID_OP_CONST = '@',
  GRID_OP_NAME = '`',
  GRID_FN_SIN = 150, GRID_FN_COS, GRID_FN_EXP, GRID_FN_SQRT, GRID_FN_LOG,
  GRID_FN_TG, GRID_FN_CTG, GRID_FN_ASIN, GRID_FN_ACOS, GRID_FN_ATG,
};

// The operator characters: any of them (or the end) ends a name.
extern const char* const g_strGridOperators;

struct CGridExprNode {
  std::unique_ptr<CGridExprNode> left;
  std::unique_ptr<CGridExprNode> right;
  std::uint8_t op = GRID_OP_CONST;
  double value = 0.0;  // constants
  CString name;        // name nodes, as written
  // Name nodes that are cell references: the row and column, from 1.
  bool cellRef = false;
  std::int32_t row = 0;
  std::int32_t column = 0;
  // Levels of the subtree below and including this node.
  std::int32_t height = 1;
};

class CGridExpression {
public:
  static constexpr std::int32_t kMaxDepth = 256;

  CGridExpression() = default;
  ~CGridExpression();
  CGridExpression(const CGridExpression&) = delete;
  CGridExpression& operator=(const CGridExpression&) = delete;

  // Not owned; set before the text.
  void SetOwner(const IGridCellNumbers* owner) { m_owner = owner; }
  // The data centre face of name look-ups; none finds no data object.
  void SetData(ITableData* data) { m_data = data; }
  const IGridCellNumbers* Owner() const { return m_owner; }
  ITableData* Data() const { return m_data; }

  // Stores and parses the text: -1 when a tree was built, else the 0-based
  // position where parsing stopped. An empty text answers 0 and keeps the
  // tree it had.
  std::int32_t SetText(const CString& text);
  // -1 without a tree; else 0 and the value.
  std::int32_t Evaluate(double& out) const;
  // As Evaluate, but false also when a data object named in the tree is
  // not found now: what parsing the text again would refuse.
  bool EvaluateAllFound(double& out) const;
  // The archive form is the text alone; loading parses it.
  void Serialize(CArchive& ar);

  const CString& GetText() const { return m_strText; }
  bool HasTree() const { return m_root != nullptr; }

  // A cell reference ("R<row>C<column>" or "C<column>R<row>", either case,
  // blanks allowed around the parts): true with the cell's number.
  bool ResolveCellRef(const CString& name, double& value) const;
  // The same without the owner: true with the row and column of the name.
  static bool ReadCellRef(const CString& name, std::int32_t& row, std::int32_t& column);
  // A numeric data object of the name: true with its value.
  bool GetNamedNumber(const CString& name, double& value) const;

private:
  using NodePtr = std::unique_ptr<CGridExprNode>;

  std::int32_t Parse();
  void FreeTree();
  void SkipSpaces();
  char Peek() const;
  bool AtOperatorOrEnd() const;

  // One left-associative level: operands of `next` joined by the operators.
  NodePtr ParseLevel(const char* ops, NodePtr (CGridExpression::*next)());
  NodePtr ParseSum();
  NodePtr ParseProduct();
  NodePtr ParsePower();
  NodePtr ParseComparison();
  NodePtr ParseNot();
  NodePtr ParsePrimary();
  NodePtr ParseItem();
  // The node over its children, or null when it nests too deep.
  NodePtr MakeNode(std::uint8_t op, NodePtr left, NodePtr right) const;

  double EvalNode(const CGridExprNode& node) const;

  const IGridCellNumbers* m_owner = nullptr;
  ITableData* m_data = nullptr;
  CString m_strText;
  std::int32_t m_nPos = 0;
  NodePtr m_root;
  std::int32_t m_nDepth = 0;
  // Set by an evaluation that met a data object name it did not find.
  mutable bool m_bNameMissing = false;
};
