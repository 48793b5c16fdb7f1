/* Expertise database: the record of the reception runs that are going, so
   that what a run leaves when its process dies can be told from what a run
   on another workstation is still writing. An installation's own database
   gets it from this script alone (isql-fb -i run_registries.sql DATABASE).

   A run's own row has REPN 0: the run commits it when it starts and then
   keeps it changed, and so locked, in a transaction of its own until it
   ends; the engine releases that lock when the run's connection dies. Every
   registry number the run takes gets a row in the transaction that writes
   the registry's rows, so the row is committed with the first of them. The
   run deletes its rows when it ends. A row of REPN 0 that another run can
   lock belongs to a run that died: that run's registries are removed. */
CREATE GENERATOR GEN_RUN_REGISTRIES;

CREATE TABLE RUN_REGISTRIES (
  RUN_ID INTEGER NOT NULL,
  REPN   INTEGER NOT NULL,
  CONSTRAINT PK_RUN_REGISTRIES PRIMARY KEY (RUN_ID, REPN)
);

SET TERM ^ ;

/* The registry numbers that case rows carry and that neither REPORTS nor
   RUN_REGISTRIES knows: what a load left before the runs were recorded. One
   step along the index of STACION.REPN per number, not a scan of the cases:
   the next number is sought from the one after the last (>=), since from
   the last itself (>) the engine reads every case of the last number. */
CREATE PROCEDURE RUN_ORPHAN_REPNS
RETURNS (REPN INTEGER)
AS
  DECLARE NEXT_REPN INTEGER;
BEGIN
  NEXT_REPN = (SELECT MIN(S.REPN) FROM STACION S);
  WHILE (NEXT_REPN IS NOT NULL) DO
  BEGIN
    IF (NOT EXISTS (SELECT 1 FROM REPORTS R WHERE R.REPN = :NEXT_REPN) AND
        NOT EXISTS (SELECT 1 FROM RUN_REGISTRIES G WHERE G.REPN = :NEXT_REPN)) THEN
    BEGIN
      REPN = NEXT_REPN;
      SUSPEND;
    END
    NEXT_REPN = (SELECT MIN(S.REPN) FROM STACION S WHERE S.REPN >= :NEXT_REPN + 1);
  END
END^

SET TERM ; ^
