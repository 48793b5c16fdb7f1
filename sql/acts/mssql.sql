-- Acts database on MS SQL Server (production): expert acts, sanctions and the
-- procedure that stores one sanction. postgres.sql is the same schema for the
-- tests. Run with sqlcmd against the acts database (batches end at GO).

-- The filtered index below needs these options, and the procedure keeps the
-- ones in force when it is created.
SET ANSI_NULLS ON;
SET QUOTED_IDENTIFIER ON;
GO

-- Expert acts. ID_REPORT and DATE_REPORT are set on the acts that
-- sp_set_sank makes for sanctions given without an act: one per registry.
CREATE TABLE Acts (
    Id          int IDENTITY(1, 1) NOT NULL CONSTRAINT PK_Acts PRIMARY KEY,
    ActNumber   varchar(30) NULL,
    DateStarts  varchar(10) NULL,
    ID_REPORT   int NULL,
    DATE_REPORT date NULL
);
GO
CREATE UNIQUE INDEX IX_Acts_Registry ON Acts (ID_REPORT, DATE_REPORT) WHERE ID_REPORT IS NOT NULL;
GO

-- One sanction.
CREATE TABLE sank (
    S_CODE      int IDENTITY(1, 1) NOT NULL CONSTRAINT PK_sank PRIMARY KEY,
    IDCASE      int NULL,
    ID_REPORT   int NULL,
    DATE_REPORT date NULL,
    USL_OK      int NULL,
    MCOD        int NULL,
    SMO         int NULL,
    S_SUM       money NULL,
    SUMV        money NULL,
    S_PENALTY   money NULL,
    S_TIP       int NULL,
    S_OSN       smallint NULL,
    S_COM       varchar(250) NULL,
    S_IST       tinyint NULL,
    ID_AKT      int NOT NULL CONSTRAINT FK_sank_Acts REFERENCES Acts (Id),
    PARAM_GROUP int NULL,
    PR_NOV      tinyint NULL
);
GO
CREATE INDEX IX_sank_Case ON sank (IDCASE, ID_REPORT, DATE_REPORT);
GO

-- Stores one sanction. @ID_AKT -1 (or NULL) means the sanction has no expert
-- act: it is filed under the registry's own act, made on first use, so that
-- readers joining sank with Acts find it.
CREATE PROCEDURE sp_set_sank
    @USL_OK      int,
    @ID_REPORT   int,
    @DATE_REPORT date,
    @IDCASE      int,
    @MCOD        int,
    @SMO         int,
    @S_SUM       money,
    @SUMV        money,
    @S_PENALTY   money,
    @S_TIP       int,
    @S_OSN       smallint,
    @S_COM       varchar(250),
    @S_IST       tinyint,
    @ID_AKT      int,
    @PARAM_GROUP int,
    @PR_NOV      tinyint
AS
BEGIN
    SET NOCOUNT ON;
    SET XACT_ABORT ON;

    DECLARE @act int;
    SET @act = @ID_AKT;

    BEGIN TRANSACTION;

    IF @act IS NULL OR @act = -1
    BEGIN
        SET @act = NULL;
        -- The locks keep two callers from making two acts of one registry.
        SELECT @act = Id
          FROM Acts WITH (UPDLOCK, HOLDLOCK)
         WHERE ID_REPORT = @ID_REPORT AND DATE_REPORT = @DATE_REPORT;
        IF @act IS NULL
        BEGIN
            INSERT INTO Acts (ActNumber, DateStarts, ID_REPORT, DATE_REPORT)
            VALUES (CAST(@ID_REPORT AS varchar(30)), CONVERT(varchar(10), GETDATE(), 23),
                    @ID_REPORT, @DATE_REPORT);
            SET @act = SCOPE_IDENTITY();
        END
    END

    INSERT INTO sank (IDCASE, ID_REPORT, DATE_REPORT, USL_OK, MCOD, SMO, S_SUM, SUMV, S_PENALTY,
                      S_TIP, S_OSN, S_COM, S_IST, ID_AKT, PARAM_GROUP, PR_NOV)
    VALUES (@IDCASE, @ID_REPORT, @DATE_REPORT, @USL_OK, @MCOD, @SMO, @S_SUM, @SUMV, @S_PENALTY,
            @S_TIP, @S_OSN, @S_COM, @S_IST, @act, @PARAM_GROUP, @PR_NOV);

    COMMIT TRANSACTION;
END
GO
